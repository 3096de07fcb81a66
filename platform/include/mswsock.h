// Winsock's extension functions, reached through WSAIoctl with
// SIO_GET_EXTENSION_FUNCTION_POINTER and the identifier of the function.
#pragma once

#include "winsock2.h"

// The type to cast the pointer to once WSAIoctl has returned it. The received byte count goes to
// lpdwNumberOfBytesRecvd, while lpMsg describes the buffers and takes the sender's address and
// control data.
typedef INT(PASCAL *LPFN_WSARECVMSG)(SOCKET s, LPWSAMSG lpMsg, LPDWORD lpdwNumberOfBytesRecvd,
                                     LPWSAOVERLAPPED lpOverlapped,
                                     LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine);

// A brace initializer for a GUID, not an object: initialize a variable with it, then pass that
// variable's address to WSAIoctl as the input buffer.
#define WSAID_WSARECVMSG                                                                                     \
  {                                                                                                          \
    0xf689d7c8, 0x6f1f, 0x436b,                                                                              \
    {                                                                                                        \
      0x8a, 0x53, 0xe5, 0x4f, 0xe3, 0x51, 0xc3, 0x22                                                         \
    }                                                                                                        \
  }
