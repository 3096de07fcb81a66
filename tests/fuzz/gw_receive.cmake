aur_fuzzer(gw_receive_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gw_receive_fuzzer.cpp LIBS aur_gw
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gw_receive)
