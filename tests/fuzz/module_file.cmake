aur_fuzzer(module_file_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/module_file_fuzzer.cpp
  LIBS aur_kernel CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/module_file)
