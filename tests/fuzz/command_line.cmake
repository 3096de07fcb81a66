aur_fuzzer(command_line_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/command_line_fuzzer.cpp
  LIBS aur_kernel CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/command_line)
