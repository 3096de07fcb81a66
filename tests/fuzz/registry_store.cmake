find_package(SQLite3 REQUIRED)
aur_fuzzer(registry_store_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/registry_store_fuzzer.cpp
  LIBS aur_kernel SQLite::SQLite3 CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/registry_store)
