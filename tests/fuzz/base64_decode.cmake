aur_fuzzer(base64_decode_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base64_decode_fuzzer.cpp LIBS aur_framework
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/base64_decode)
