aur_fuzzer(path_parser_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/path_parser_fuzzer.cpp
  LIBS aur_framework CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/path_parser)
