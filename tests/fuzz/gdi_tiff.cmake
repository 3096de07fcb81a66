aur_fuzzer(gdi_tiff_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_tiff_fuzzer.cpp LIBS aur_gdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_tiff)
