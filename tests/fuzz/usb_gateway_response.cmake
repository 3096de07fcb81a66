aur_fuzzer(usb_gateway_response_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/usb_gateway_response_fuzzer.cpp
  LIBS aur_findery_usb CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/usb_gateway_response)
