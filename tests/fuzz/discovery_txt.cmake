aur_fuzzer(discovery_txt_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/discovery_txt_fuzzer.cpp
  LIBS aur_discovery aur_device_types CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/discovery_txt)
