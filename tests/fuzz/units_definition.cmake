aur_fuzzer(units_definition SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/units_definition_fuzzer.cpp LIBS aur_units
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/units_definition)
