aur_fuzzer(pref_text_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pref_text_fuzzer.cpp
  LIBS aur_framework CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/pref_text)
