aur_fuzzer(gw_response_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gw_response_fuzzer.cpp LIBS aur_gw
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gw_response)
