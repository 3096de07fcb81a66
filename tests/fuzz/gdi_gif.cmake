aur_fuzzer(gdi_gif_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_gif_fuzzer.cpp LIBS aur_gdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_gif)
