aur_fuzzer(usb_gateway_request_fuzzer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/usb_gateway_request_fuzzer.cpp
  LIBS aur_findery_usb CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/usb_gateway_request)
