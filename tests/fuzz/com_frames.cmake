aur_fuzzer(com_frames_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/com_frames_fuzzer.cpp
  ${PROJECT_SOURCE_DIR}/platform/com/tests/remote_sample_object.cpp
  LIBS aur_com CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/com_frames)
target_include_directories(com_frames_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/platform/com/tests)
aur_typelib(com_frames_fuzzer ${PROJECT_SOURCE_DIR}/platform/com/tests/remote_sample.typelib remote_sample_typelib)
