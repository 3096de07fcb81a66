aur_fuzzer(log_font_text_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/log_font_text_fuzzer.cpp LIBS aur_ui_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/log_font_text)
