aur_fuzzer(framework_text_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/framework_text_fuzzer.cpp
  LIBS aur_framework CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/framework_text)
