aur_fuzzer(gdi_image_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gdi_image_fuzzer.cpp LIBS aur_gdi
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/gdi_image)
