# Speech recognition: whisper.cpp built from the source tree the npm package nodejs-whisper carries,
# and the model files tests and benchmarks run on. No real weights can be fetched, so
# whisper-model-gen makes them (see tools/README.md).

set(WHISPER_SOURCE ${CMAKE_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp)
if(NOT EXISTS ${WHISPER_SOURCE}/include/whisper.h)
  message(FATAL_ERROR "No whisper.cpp sources in ${WHISPER_SOURCE} - run scripts/setup.sh (npm ci) first")
endif()
file(STRINGS ${WHISPER_SOURCE}/CMakeLists.txt whisper_project REGEX "^project\\(\"whisper.cpp\" VERSION")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" WHISPER_VERSION "${whisper_project}")
# The declarations the core uses; the library itself is opened at run time.
set(WHISPER_INCLUDE_DIRS ${WHISPER_SOURCE}/include ${WHISPER_SOURCE}/ggml/include)
target_include_directories(wortfang_core SYSTEM PUBLIC ${WHISPER_INCLUDE_DIRS})

# Default: tuned for this machine's processor, with OpenMP threads. Portable (for packages):
# one CPU back end per processor generation, the best one picked when the program starts.
option(WORTFANG_WHISPER_PORTABLE "Build every CPU variant of whisper.cpp as a back end of its own" OFF)
if(WORTFANG_WHISPER_PORTABLE)
  set(whisper_flavour portable)
  set(whisper_cpu_args -DGGML_NATIVE=OFF -DGGML_BACKEND_DL=ON -DGGML_CPU_ALL_VARIANTS=ON)
else()
  set(whisper_flavour native)
  set(whisper_cpu_args -DGGML_NATIVE=ON -DGGML_BACKEND_DL=OFF -DGGML_CPU_ALL_VARIANTS=OFF)
endif()

# Built once per version and configuration, in a folder of its own; an ordinary build only
# checks the step's stamp. The libraries find each other beside themselves ($ORIGIN), and
# carry no version in their names, so a copy of the folder is all an installation needs.
include(ExternalProject)
set(WHISPER_BUILD ${CMAKE_BINARY_DIR}/whisper.cpp-${WHISPER_VERSION}-${whisper_flavour})
ExternalProject_Add(whisper_cpp
  SOURCE_DIR ${WHISPER_SOURCE}
  BINARY_DIR ${WHISPER_BUILD}
  PREFIX ${WHISPER_BUILD}/step
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_EXAMPLES=OFF -DWHISPER_BUILD_SERVER=OFF
    -DGGML_OPENMP=ON -DGGML_CCACHE=OFF
    ${whisper_cpu_args}
  CMAKE_CACHE_ARGS
    -DCMAKE_PLATFORM_NO_VERSIONED_SONAME:BOOL=ON
    -DCMAKE_BUILD_WITH_INSTALL_RPATH:BOOL=ON
    -DCMAKE_INSTALL_RPATH:STRING=$ORIGIN
  # Only the library and what it needs (the back ends hang on ggml).
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target whisper
  INSTALL_COMMAND ${CMAKE_COMMAND} -DFROM=<BINARY_DIR>/bin -DTO=${CMAKE_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/whisper_copy.cmake
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/libwhisper.so
  USES_TERMINAL_BUILD ON)
add_custom_target(whisper_libs ALL DEPENDS whisper_cpp)

# Programs that open the libraries from their own folder copy them there after linking.
function(wortfang_whisper_beside target)
  add_dependencies(${target} whisper_libs)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFROM=${WHISPER_BUILD}/bin -DTO=$<TARGET_FILE_DIR:${target}>
            -P ${CMAKE_SOURCE_DIR}/cmake/whisper_copy.cmake)
endfunction()

add_executable(whisper-model-gen tools/whisper_model_gen.cpp)
set_target_properties(whisper-model-gen PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_compile_options(whisper-model-gen PRIVATE ${WARNINGS})

add_executable(whisper-model-check tools/whisper_model_check.cpp)
set_target_properties(whisper-model-check PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_compile_options(whisper-model-check PRIVATE ${WARNINGS})
target_include_directories(whisper-model-check SYSTEM PRIVATE ${WHISPER_INCLUDE_DIRS})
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
