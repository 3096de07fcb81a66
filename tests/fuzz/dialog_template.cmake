aur_fuzzer(dialog_template_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dialog_template_fuzzer.cpp
  LIBS aur_kernel CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dialog_template)
