aur_fuzzer(rtnetlink_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rtnetlink_fuzzer.cpp LIBS aur_net
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/rtnetlink)
