aur_fuzzer(format_message_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/format_message_fuzzer.cpp
  LIBS aur_kernel CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/format_message)
