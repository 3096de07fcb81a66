aur_fuzzer(srec_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/srec_reader_fuzzer.cpp LIBS aur_tasks
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/srec_reader)
