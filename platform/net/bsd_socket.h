// Windows socket behaviour over the BSD calls. Everything here takes and gives Windows'
// numbers and layouts (address families, socket addresses, option levels and names, flags);
// the translation to the native ones happens only inside bsd_socket.cpp, which is also where
// later extensions (event selection, message receive) map what they need.
//
// Results: a value >= 0 on success, otherwise the negated Winsock error code. No header of
// the system below is visible here, so that the Winsock and the native declarations never
// meet in one translation unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aur::net::bsd {

int Socket(int family, int type, int protocol);
// Closes only descriptors that are sockets; -WSAENOTSOCK for anything else.
int Close(int fd);
int Bind(int fd, const void *address, int length);
int Connect(int fd, const void *address, int length);
int GetSockName(int fd, void *address, int *length);
int GetPeerName(int fd, void *address, int *length);
int Shutdown(int fd, int how);
int Send(int fd, const void *data, int length, int flags);
int Recv(int fd, void *buffer, int length, int flags);
int SendTo(int fd, const void *data, int length, int flags, const void *to, int toLength);
int RecvFrom(int fd, void *buffer, int length, int flags, void *from, int *fromLength);

struct PollItem
{
  int fd = -1;
  bool wantRead = false;
  bool wantWrite = false;
  bool wantExcept = false;
  bool readable = false;
  bool writable = false;
  bool exceptional = false;
};
// Waits until one of the items is ready or the time (nanoseconds; negative: no limit) has
// passed; returns the number of items with a readiness set.

struct MessageBuffer
{
  char *data = nullptr;
  uint32_t length = 0;
};
// Receives one datagram (WSARecvMsg). The control data come out in Windows' form: records of
// a size_t length, an int level and an int type, data at 8-byte alignment, with the levels,
// types and layouts of IP_PKTINFO, IP_TTL, IPV6_PKTINFO and IPV6_HOPLIMIT; other control
// messages are left out. *controlLength in: capacity, out: bytes used; *flags in: MSG_* flags,
// out: MSG_TRUNC (0x100) and MSG_CTRUNC (0x200) as they apply.
int RecvMsg(int fd, const MessageBuffer *buffers, uint32_t count, void *from, int *fromLength, void *control,
            uint32_t *controlLength, uint32_t *flags);
// Sends the buffers as one datagram.
int SendMsg(int fd, const MessageBuffer *buffers, uint32_t count, int flags, const void *to, int toLength);

int Poll(PollItem *items, size_t count, int64_t timeoutNs);

int SetNonBlocking(int fd, bool on);
// 0 when fd is a socket, else -WSAENOTSOCK.
int CheckSocket(int fd);
// Native poll events for readiness to read and to write, and the readiness that returned
// events show (an error or hang-up counts as readable, as a receive would then return at once).
short PollEvents(bool read, bool write);
void PollReadiness(short revents, bool &readable, bool &writable);
int BytesReadable(int fd, unsigned long *count);
int SetOption(int fd, int level, int name, const void *value, int length);
int GetOption(int fd, int level, int name, void *value, int *length);

int TextToAddress(int family, const char *text, void *address);
int AddressToText(int family, const void *address, char *text, size_t size);

} // namespace aur::net::bsd
