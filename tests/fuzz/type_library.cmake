aur_fuzzer(type_library_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/type_library_fuzzer.cpp
  LIBS aur_com CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/type_library)
