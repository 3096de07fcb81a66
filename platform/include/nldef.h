// Where an address came from and its duplicate-address-detection state.
#pragma once

typedef enum
{
  IpPrefixOriginOther = 0,
  IpPrefixOriginManual,
  IpPrefixOriginWellKnown,
  IpPrefixOriginDhcp,
  IpPrefixOriginRouterAdvertisement,
  // 16 lies clear of the counted origins 0 to 4, so it cannot be mistaken for one of them.
  IpPrefixOriginUnchanged = 1 << 4
} NL_PREFIX_ORIGIN;

typedef enum
{
  NlsoOther = 0,
  NlsoManual,
  NlsoWellKnown,
  NlsoDhcp,
  NlsoLinkLayerAddress,
  NlsoRandom,
  // Counting restarts at 0, giving each value a second name: NlsoDhcp and IpSuffixOriginDhcp are
  // both 3. A value inserted in one list must go into the other at the same place.
  IpSuffixOriginOther = 0,
  IpSuffixOriginManual,
  IpSuffixOriginWellKnown,
  IpSuffixOriginDhcp,
  IpSuffixOriginLinkLayerAddress,
  IpSuffixOriginRandom,
  IpSuffixOriginUnchanged = 1 << 4
} NL_SUFFIX_ORIGIN;

typedef enum
{
  NldsInvalid,
  NldsTentative,
  NldsDuplicate,
  NldsDeprecated,
  NldsPreferred,
  // The second set of names for the same states, again from 0, so NldsPreferred and
  // IpDadStatePreferred are both 4.
  IpDadStateInvalid = 0,
  IpDadStateTentative,
  IpDadStateDuplicate,
  IpDadStateDeprecated,
  IpDadStatePreferred
} NL_DAD_STATE;

typedef NL_PREFIX_ORIGIN IP_PREFIX_ORIGIN;
typedef NL_SUFFIX_ORIGIN IP_SUFFIX_ORIGIN;
typedef NL_DAD_STATE IP_DAD_STATE;

typedef enum
{
  RouterDiscoveryDisabled = 0,
  RouterDiscoveryEnabled,
  RouterDiscoveryDhcp,
  RouterDiscoveryUnchanged = -1
} NL_ROUTER_DISCOVERY_BEHAVIOR;

typedef enum
{
  NlatUnspecified,
  NlatUnicast,
  NlatAnycast,
  NlatMulticast,
  NlatBroadcast,
  NlatInvalid
} NL_ADDRESS_TYPE;

typedef enum _NL_LINK_LOCAL_ADDRESS_BEHAVIOR
{
  LinkLocalAlwaysOff = 0,
  LinkLocalDelayed,
  LinkLocalAlwaysOn,
  LinkLocalUnchanged = -1
} NL_LINK_LOCAL_ADDRESS_BEHAVIOR;

// Eight one-bit flags that share a single byte.
typedef struct _NL_INTERFACE_OFFLOAD_ROD
{
  unsigned char NlChecksumSupported : 1;
  unsigned char NlOptionsSupported : 1;
  unsigned char TlDatagramChecksumSupported : 1;
  unsigned char TlStreamChecksumSupported : 1;
  unsigned char TlStreamOptionsSupported : 1;
  unsigned char FastPathCompatible : 1;
  unsigned char TlLargeSendOffloadSupported : 1;
  unsigned char TlGiantSendOffloadSupported : 1;
} NL_INTERFACE_OFFLOAD_ROD, *PNL_INTERFACE_OFFLOAD_ROD;

// The levels have gaps because they are the scope numbers of IPv6 multicast addresses.
// ScopeLevelCount is an array size, not the number of names: with 16 elements, ScopeLevelGlobal
// can index element 14 directly.
typedef enum _SCOPE_LEVEL
{
  ScopeLevelInterface = 1,
  ScopeLevelLink = 2,
  ScopeLevelSubnet = 3,
  ScopeLevelAdmin = 4,
  ScopeLevelSite = 5,
  ScopeLevelOrganization = 8,
  ScopeLevelGlobal = 14,
  ScopeLevelCount = 16
} SCOPE_LEVEL;
