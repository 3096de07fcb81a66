aur_fuzzer(gw_commands_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gw_commands_fuzzer.cpp LIBS aur_gw
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gw_commands)
