aur_fuzzer(ui_file_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ui_file_fuzzer.cpp LIBS aur_ui_controls
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/ui_file)
