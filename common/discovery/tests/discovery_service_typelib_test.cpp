// The discovery service's type library as its description makes it: every member's slot and
// DISPID as the interface fixes them, the library's identity and the coclass.
#include "discovery/discovery_service.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using aur::com::FindInterface;
using aur::com::MemberKind;

// Compares the library description returned by AurDiscoveryServiceLib_Description() with
// expectations written out by hand. The first test goes from table row to description, finding the
// interface by name and the member by name and kind, then totals the described members so that one
// without a row fails too. The second pins what the table does not hold: the library's identity, a
// base link, the coclass's entries, the default member and a parameter's fallback value. Both only
// read the description, so they need no order between them.
struct Expected
{
  const wchar_t *itf;
  const wchar_t *member;
  // Part of the lookup key, because a get and its put share their name: IAurProperty has two rows
  // called Name.
  MemberKind kind;
  DISPID dispid;
  // Position in the vtable counted from the root: IUnknown takes 0 to 2 and IDispatch 3 to 6, so
  // an interface derived straight from IDispatch starts at 7.
  unsigned slot;
  unsigned params;
};

constexpr MemberKind G = MemberKind::Get, P = MemberKind::Put, M = MemberKind::Method;

// Rows list an interface's own members only, in vtable order. Slots run on through the bases:
// IAurDiscoveryService ends at 13, so IAurDiscoveryService2 starts at 14. Where no DISPID is
// chosen explicitly, the low word is the member's position in its interface and the high word
// rises by one with each level of derivation. A put reuses its get's DISPID but still takes a
// position: HeskBitrate has 0x60030000 twice and AutoResolveDevices follows with 0x60030002.
const Expected kMembers[] = {
    {L"IAurCollection", L"Count", G, 0x60020000, 7, 1},
    {L"IAurCollection", L"_NewEnum", M, -4, 8, 1},
    {L"IAurProperties", L"Item", G, 0, 9, 2},
    {L"IAurProperties", L"Index", G, 0x60030001, 10, 2},
    {L"IAurProperties", L"Add", M, 0x60030002, 11, 3},
    {L"IAurProperties", L"Remove", M, 0x60030003, 12, 1},
    {L"IAurProperty", L"Name", G, 0x60020000, 7, 1},
    {L"IAurProperty", L"Name", P, 0x60020000, 8, 1},
    {L"IAurProperty", L"Value", G, 0x60020002, 9, 1},
    {L"IAurProperty", L"Value", P, 0x60020002, 10, 1},
    {L"IAurDiscoveryService", L"Devices", G, 0x60020000, 7, 1},
    {L"IAurDiscoveryService", L"Device", G, 0x60020001, 8, 3},
    {L"IAurDiscoveryService", L"AddServiceType", M, 0x60020002, 9, 1},
    {L"IAurDiscoveryService", L"RemoveServiceType", M, 0x60020003, 10, 1},
    {L"IAurDiscoveryService", L"Resolve", M, 0x60020004, 11, 2},
    {L"IAurDiscoveryService", L"Ping", M, 0x60020005, 12, 3},
    {L"IAurDiscoveryService", L"EnableHeskDiscovery", M, 0x60020006, 13, 1},
    {L"IAurDiscoveryService2", L"HeskBitrate", G, 0x60030000, 14, 1},
    {L"IAurDiscoveryService2", L"HeskBitrate", P, 0x60030000, 15, 1},
    {L"IAurDiscoveryService2", L"AutoResolveDevices", G, 0x60030002, 16, 2},
    {L"IAurDiscoveryService2", L"AutoResolveDevices", P, 0x60030002, 17, 2},
    {L"IAurDiscoveryService2", L"ResolveDeviceLocation", M, 0x60030004, 18, 3},
    {L"IAurDiscoveryService3", L"Announcer", G, 0x60040000, 19, 1},
    {L"IAurDiscoveryService4", L"QorvDiscovery", G, 0x60050000, 20, 1},
    {L"IAurDiscoveryService4", L"QorvDiscovery", P, 0x60050000, 21, 1},
    {L"IAurDiscoveryServiceDevices", L"Index", G, 0x60030000, 9, 2},
    {L"IAurDiscoveryServiceDevice", L"Name", G, 0x60020000, 7, 1},
    {L"IAurDiscoveryServiceDevice", L"ServiceType", G, 0x60020001, 8, 1},
    {L"IAurDiscoveryServiceDevice", L"Domain", G, 0x60020002, 9, 1},
    {L"IAurDiscoveryServiceDevice", L"Properties", G, 0x60020003, 10, 1},
    {L"IAurDiscoveryServiceDevice", L"Address", G, 0x60020004, 11, 1},
    {L"IAurDiscoveryServiceDevice2", L"Addresses", G, 0x60030000, 12, 1},
    {L"IAurDiscoveryServiceDeviceAddresses", L"Item", G, 0x60030000, 9, 2},
    {L"IAurDiscoveryServiceDeviceAddresses", L"Index", G, 0x60030001, 10, 2},
    {L"IAurDiscoveryServiceDeviceAddress", L"Valid", G, 0x60020000, 7, 1},
    {L"IAurDiscoveryServiceDeviceAddress", L"Address", G, 0x60020001, 8, 1},
    {L"IAurDiscoveryServiceDeviceAddress", L"Interface", G, 0x60020002, 9, 1},
    {L"IAurDiscoveryServiceDeviceAddress", L"Properties", G, 0x60020003, 10, 1},
    {L"IAurDiscoveryServiceDeviceInterface", L"Name", G, 0x60020000, 7, 1},
    {L"IAurDiscoveryServiceDeviceInterface", L"Location", G, 0x60020001, 8, 1},
    {L"IAurDiscoveryServiceDeviceInterface", L"Metric", G, 0x60020002, 9, 1},
    {L"IAurDiscoveryServiceDeviceInterface", L"Properties", G, 0x60020003, 10, 1},
    {L"IAurDiscoveryServiceAnnouncer", L"Announce", M, 0x60020000, 7, 5},
    {L"IAurDiscoveryServiceAnnouncer", L"Revoke", M, 0x60020001, 8, 1},
    {L"IAurDiscoveryServiceAnnouncer", L"Properties", G, 0x60020002, 9, 1},
    {L"IAurDiscoveryServiceAnnouncer", L"Properties", P, 0x60020002, 10, 1},
    {L"IAurDiscoveryServiceAnnouncer2", L"Announce", M, 0x60030000, 11, 6},
    {L"IAurDiscoveryServiceAnnouncer2", L"Revoke", M, 0x60030001, 12, 1},
    {L"IAurDiscoveryServiceAnnounce", L"Update", M, 0x60020000, 7, 1},
    {L"IAurDiscoveryServiceAnnounce", L"Properties", G, 0x60020001, 8, 1},
    {L"IAurDiscoveryServiceAnnounce", L"Properties", P, 0x60020001, 9, 1},
    {L"IAurDiscoveryServiceAnnounce", L"Established", G, 0x60020003, 10, 1},
    {L"IAurDiscoveryServiceAnnounce", L"Name", G, 0x60020004, 11, 1},
    {L"_IAurDiscoveryServiceEvents", L"OnDevicesChanged", M, 1, 7, 0},
    {L"_IAurDiscoveryServiceEvents", L"OnDeviceChanged", M, 2, 8, 2},
    {L"_IAurDiscoveryServiceEvents2", L"OnDeviceAdded", M, 1, 7, 2},
    {L"_IAurDiscoveryServiceEvents2", L"OnDeviceRemoved", M, 2, 8, 2},
    {L"_IAurDiscoveryServiceEvents2", L"OnDeviceLocationAdded", M, 3, 9, 3},
    {L"_IAurDiscoveryServiceEvents2", L"OnDeviceLocationResolved", M, 4, 10, 3},
    {L"_IAurDiscoveryServiceEvents2", L"OnDeviceLocationRemoved", M, 5, 11, 3},
};

// Compares the names as strings, since equal wide literals need not share an address. The result
// points into the library's own array; an unknown name gives nullptr, which the caller has to
// check.
const aur::com::InterfaceDesc *ByName(const wchar_t *name)
{
  const aur::com::LibraryDesc &library = AurDiscoveryServiceLib_Description();
  for (uint16_t i = 0; i < library.interfaceCount; ++i)
    if (std::wstring(library.interfaces[i].name) == name)
      return &library.interfaces[i];
  return nullptr;
}

TEST(DiscoveryTypeLibrary, EveryMemberHasTheSlotAndDispidOfTheInterface)
{
  size_t listed = 0;
  for (const Expected &e : kMembers) {
    const aur::com::InterfaceDesc *itf = ByName(e.itf);
    ASSERT_NE(itf, nullptr) << std::wstring(e.itf).size();
    const aur::com::MemberDesc *found = nullptr;
    // Searches the interface's own members and not those of its bases, so a row must name the
    // interface that declares the member.
    for (uint16_t i = 0; i < itf->memberCount; ++i)
      if (std::wstring(itf->members[i].name) == e.member && itf->members[i].kind == e.kind)
        found = &itf->members[i];
    ASSERT_NE(found, nullptr) << "missing member";
    EXPECT_EQ(found->dispid, e.dispid) << "dispid of member at slot " << e.slot;
    EXPECT_EQ(found->slot, e.slot) << "slot of member with dispid " << e.dispid;
    EXPECT_EQ(found->paramCount, e.params) << "parameters of member at slot " << e.slot;
    ++listed;
  }
  // The loop above proves that the rows exist in the description; this total proves the reverse.
  // With distinct rows all found, equal counts leave no room for an undeclared extra.
  size_t declared = 0;
  const aur::com::LibraryDesc &library = AurDiscoveryServiceLib_Description();
  for (uint16_t i = 0; i < library.interfaceCount; ++i)
    declared += library.interfaces[i].memberCount;
  EXPECT_EQ(declared, listed) << "a member the interface does not have";
}

TEST(DiscoveryTypeLibrary, LibraryInterfacesAndClassAreIdentifiedAsFixed)
{
  const aur::com::LibraryDesc &library = AurDiscoveryServiceLib_Description();
  EXPECT_EQ(*library.libid, LIBID_AurDiscoveryServiceLib);
  EXPECT_EQ(library.major, 1);
  EXPECT_EQ(library.minor, 5);
  EXPECT_EQ(std::wstring(library.help), L"Findery 1.5 Type Library");
  EXPECT_EQ(library.typeInfoCount, 22);
  // The table names 18 different interfaces as well, so no described interface is without a row.
  EXPECT_EQ(library.interfaceCount, 18);
  // A request for minor version 2 is met by 1.5, as a higher minor version still serves older
  // clients, while 1.6 asks for more than there is. The address is compared, so the lookup must
  // return the same description object and not an equal one.
  EXPECT_EQ(aur::com::FindLibrary(LIBID_AurDiscoveryServiceLib, 1, 2), &library);
  EXPECT_EQ(aur::com::FindLibrary(LIBID_AurDiscoveryServiceLib, 1, 6), nullptr);

  const aur::com::InterfaceDesc *events = FindInterface(__uuidof(_IAurDiscoveryServiceEvents2));
  ASSERT_NE(events, nullptr);
  EXPECT_TRUE(events->flags & aur::com::kInterfaceDispatchOnly);
  const aur::com::InterfaceDesc *four = FindInterface(__uuidof(IAurDiscoveryService4));
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->flags & aur::com::kInterfaceDual);
  // Bases are linked by pointer, so the base has to be the very descriptor that the lookup by IID
  // returns.
  EXPECT_EQ(four->base, FindInterface(__uuidof(IAurDiscoveryService3)));
  // A member of a base is found from the derived interface; a put apart from its get.
  const aur::com::MemberDesc *rate = aur::com::FindMember(*four, 0x60030000, MemberKind::Put);
  ASSERT_NE(rate, nullptr);
  // DISPID 0x60030000 matches both the get at slot 14 and the put at slot 15, so 15 shows that the
  // kind was respected. It also shows that the slot stays as IAurDiscoveryService2 declares it
  // when reached from two levels further down.
  EXPECT_EQ(rate->slot, 15);

  ASSERT_EQ(library.coclassCount, 1);
  const aur::com::CoclassDesc &coclass = library.coclasses[0];
  EXPECT_EQ(*coclass.clsid, __uuidof(AurDiscoveryService));
  ASSERT_EQ(coclass.count, 2);
  EXPECT_EQ(*coclass.entries[0].iid, __uuidof(IAurDiscoveryService4));
  EXPECT_EQ(coclass.entries[0].flags, aur::com::kImplDefault);
  // The default event source is the first events interface; _IAurDiscoveryServiceEvents2 is
  // described in the library but is not an entry of the coclass.
  EXPECT_EQ(*coclass.entries[1].iid, __uuidof(_IAurDiscoveryServiceEvents));
  EXPECT_EQ(coclass.entries[1].flags, aur::com::kImplDefault | aur::com::kImplSource);

  // Item is the properties' default member, not the addresses'.
  EXPECT_NE(aur::com::FindMember(*FindInterface(__uuidof(IAurProperties)), DISPID_VALUE, MemberKind::Get),
            nullptr);
  // Item of the addresses has the ordinary DISPID 0x60030000, so a lookup by DISPID_VALUE, which
  // is 0, must come back empty even after searching the base.
  EXPECT_EQ(aur::com::FindMember(*FindInterface(__uuidof(IAurDiscoveryServiceDeviceAddresses)), DISPID_VALUE,
                                 MemberKind::Get),
            nullptr);

  // Announce's options are optional with the default AllowAlternateNames.
  const aur::com::MemberDesc *announce = aur::com::FindMember(
      *FindInterface(__uuidof(IAurDiscoveryServiceAnnouncer2)), 0x60030000, MemberKind::Method);
  // Fatal on null because the parameters are read next. Index 4 is the fifth of the six parameters
  // that the table lists for this Announce.
  ASSERT_NE(announce, nullptr);
  EXPECT_TRUE(announce->params[4].flags & aur::com::kParamOptional);
  EXPECT_EQ(announce->params[4].fallback, AurAnnounceOptions_AllowAlternateNames);
}

} // namespace
