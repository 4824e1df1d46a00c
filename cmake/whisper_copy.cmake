# Puts the whisper.cpp libraries of one build beside the executables in TO, replacing those of an
# earlier build (a change of configuration may leave back ends of another set behind).
file(GLOB stale ${TO}/libwhisper*.so ${TO}/libggml*.so)
file(GLOB fresh ${FROM}/libwhisper.so ${FROM}/libggml*.so)
foreach(lib ${stale})
  get_filename_component(name ${lib} NAME)
  if(NOT EXISTS ${FROM}/${name})
    file(REMOVE ${lib})
  endif()
endforeach()
file(COPY ${fresh} DESTINATION ${TO})
