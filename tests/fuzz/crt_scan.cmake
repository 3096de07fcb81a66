aur_fuzzer(crt_scan_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crt_scan_fuzzer.cpp
  LIBS aur_kernel CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/crt_scan)
