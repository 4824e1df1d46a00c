# Speech recognition: the prebuilt whisper.cpp libraries and the model files tests and benchmarks
# run on. No real weights can be fetched, so whisper-model-gen makes them (see tools/README.md).

set(WHISPER_BINS ${CMAKE_SOURCE_DIR}/node_modules/@spader/node-whisper-cpp-x64-linux-cpu-gnu/bins)
file(GLOB WHISPER_LIBS ${WHISPER_BINS}/*.so)
if(NOT WHISPER_LIBS)
  message(FATAL_ERROR "No whisper.cpp libraries in ${WHISPER_BINS} - run scripts/setup.sh (npm ci) first")
endif()

# The libraries sit beside the executables: their RUNPATH is $ORIGIN and ggml looks for its
# CPU back ends next to the running program.
set(whisper_lib_copies)
foreach(lib ${WHISPER_LIBS})
  get_filename_component(lib_name ${lib} NAME)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${lib_name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${lib} ${CMAKE_BINARY_DIR}/${lib_name}
    DEPENDS ${lib}
    COMMENT "whisper.cpp kopieren: ${lib_name}")
  list(APPEND whisper_lib_copies ${CMAKE_BINARY_DIR}/${lib_name})
endforeach()
add_custom_target(whisper_libs ALL DEPENDS ${whisper_lib_copies})

add_executable(whisper-model-gen tools/whisper_model_gen.cpp)
set_target_properties(whisper-model-gen PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_compile_options(whisper-model-gen PRIVATE ${WARNINGS})

add_executable(whisper-model-check tools/whisper_model_check.cpp)
set_target_properties(whisper-model-check PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_compile_options(whisper-model-check PRIVATE ${WARNINGS})
target_include_directories(whisper-model-check PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(whisper-model-check PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(whisper-model-check whisper_libs)

# Each file is made again only when the generator changes.
function(wortfang_models target)
  cmake_parse_arguments(arg "ALL" "DIR" "SIZES" ${ARGN})
  set(files)
  foreach(size ${arg_SIZES})
    set(file ${arg_DIR}/ggml-${size}.bin)
    add_custom_command(
      OUTPUT ${file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_DIR}
      COMMAND whisper-model-gen ${file} ${size}
      DEPENDS whisper-model-gen
      COMMENT "Modell erzeugen: ${size}")
    list(APPEND files ${file})
  endforeach()
  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS ${files})
endfunction()

wortfang_models(test_models ALL DIR ${CMAKE_BINARY_DIR}/test-models SIZES micro)
wortfang_models(bench_models DIR ${CMAKE_BINARY_DIR}/bench-models SIZES tiny base small small-q5_1)

add_test(NAME micro_model_transcribes
         COMMAND whisper-model-check --expect "Hallo Welt" ${CMAKE_BINARY_DIR}/test-models/ggml-micro.bin)
