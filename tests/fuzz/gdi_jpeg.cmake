aur_fuzzer(gdi_jpeg_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_jpeg_fuzzer.cpp LIBS aur_gdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_jpeg)
