// The records and status codes of the ICMP echo functions, in Windows' layout.
#pragma once

#include "windows.h"

typedef ULONG IPAddr;
typedef ULONG IP_STATUS;

// Failure codes are offsets from this base, so IP_REQ_TIMED_OUT is 11010; success is plain 0 and
// lies outside the range.
#define IP_STATUS_BASE 11000
#define IP_SUCCESS 0
#define IP_BUF_TOO_SMALL (IP_STATUS_BASE + 1)
#define IP_DEST_NET_UNREACHABLE (IP_STATUS_BASE + 2)
#define IP_DEST_HOST_UNREACHABLE (IP_STATUS_BASE + 3)
#define IP_DEST_PROT_UNREACHABLE (IP_STATUS_BASE + 4)
#define IP_DEST_PORT_UNREACHABLE (IP_STATUS_BASE + 5)
#define IP_NO_RESOURCES (IP_STATUS_BASE + 6)
#define IP_BAD_OPTION (IP_STATUS_BASE + 7)
#define IP_HW_ERROR (IP_STATUS_BASE + 8)
#define IP_PACKET_TOO_BIG (IP_STATUS_BASE + 9)
#define IP_REQ_TIMED_OUT (IP_STATUS_BASE + 10)
#define IP_BAD_REQ (IP_STATUS_BASE + 11)
#define IP_BAD_ROUTE (IP_STATUS_BASE + 12)
#define IP_TTL_EXPIRED_TRANSIT (IP_STATUS_BASE + 13)
#define IP_GENERAL_FAILURE (IP_STATUS_BASE + 50)

typedef struct ip_option_information
{
  UCHAR Ttl;
  UCHAR Tos;
  UCHAR Flags;
  UCHAR OptionsSize;
  PUCHAR OptionsData;
} IP_OPTION_INFORMATION, *PIP_OPTION_INFORMATION;

// The fields before Data take 16 bytes, then come an 8-byte pointer and 16 bytes of options: 40 in
// all.
typedef struct icmp_echo_reply
{
  IPAddr Address;
  ULONG Status;
  ULONG RoundTripTime;
  USHORT DataSize;
  // In the first record: the number of records in the buffer.
  USHORT Reserved;
  PVOID Data;
  struct ip_option_information Options;
} ICMP_ECHO_REPLY, *PICMP_ECHO_REPLY;

#pragma pack(push, 1)
// Packing keeps sin6_flowinfo directly behind the 2-byte port, giving 2 + 4 + 16 + 4 = 26 bytes;
// natural alignment would make it 28.
typedef struct _IPV6_ADDRESS_EX
{
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  USHORT sin6_addr[8];
  ULONG sin6_scope_id;
} IPV6_ADDRESS_EX, *PIPV6_ADDRESS_EX;
#pragma pack(pop)

// Declared outside the packed region, so two bytes of padding follow the 26-byte address and
// Status starts at offset 28.
typedef struct icmpv6_echo_reply_lh
{
  IPV6_ADDRESS_EX Address;
  ULONG Status;
  unsigned int RoundTripTime;
} ICMPV6_ECHO_REPLY_LH, *PICMPV6_ECHO_REPLY_LH, ICMPV6_ECHO_REPLY, *PICMPV6_ECHO_REPLY;

#ifdef __cplusplus
// These sizes assume 8-byte pointers; a 32-bit build, or a changed field that alters a size, stops
// at compile time.
static_assert(sizeof(IP_OPTION_INFORMATION) == 16 && sizeof(ICMP_ECHO_REPLY) == 40);
static_assert(sizeof(IPV6_ADDRESS_EX) == 26 && sizeof(ICMPV6_ECHO_REPLY) == 36);
#endif
