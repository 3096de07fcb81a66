aur_fuzzer(dialog_template_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dialog_template_fuzzer.cpp
  LIBS aur_window_system CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dialog_template)
