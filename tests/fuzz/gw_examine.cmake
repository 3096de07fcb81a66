aur_fuzzer(gw_examine_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gw_examine_fuzzer.cpp LIBS aur_gw
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gw_examine)
