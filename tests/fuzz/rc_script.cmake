aur_fuzzer(rc_script_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rc_script_fuzzer.cpp
  LIBS aur_rc CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/rc_script)
