// The registered libraries' interfaces, found by IID for the marshaller and IDispatch.
#include "channel.h"
#include "stdole_typelib.h"

#include <cwchar>
#include <mutex>
#include <vector>

namespace aur::com {
namespace {

struct Libraries
{
  std::mutex lock;
  std::vector<const LibraryDesc *> all;
};

Libraries &TheLibraries()
{
  // Never destroyed: the connections' threads may still use it while the process exits.
  static Libraries *libraries = new Libraries;
  return *libraries;
}

// The first registered library that describes iid, and its description there; null when none
// does.
const LibraryDesc *Registered(const IID &iid, const InterfaceDesc *&desc)
{
  Libraries &libraries = TheLibraries();
  std::lock_guard hold(libraries.lock);
  for (const LibraryDesc *library : libraries.all)
    for (uint16_t i = 0; i < library->interfaceCount; ++i)
      if (*library->interfaces[i].iid == iid) {
        desc = &library->interfaces[i];
        return library;
      }
  return nullptr;
}

} // namespace

bool RegisterLibrary(const LibraryDesc &library)
{
  Libraries &libraries = TheLibraries();
  std::lock_guard hold(libraries.lock);
  for (const LibraryDesc *known : libraries.all)
    if (known == &library)
      return true;
  libraries.all.push_back(&library);
  return true;
}

const InterfaceDesc *FindInterface(const IID &iid)
{
  if (iid == IID_IDispatch)
    return &kDispatchDesc;
  if (iid == IID_IEnumVARIANT)
    return &kEnumVariantDesc;
  if (iid == __uuidof(IEnumConnectionPoints))
    return &kEnumConnectionPointsDesc;
  if (iid == __uuidof(IEnumConnections))
    return &kEnumConnectionsDesc;
  // The connection-point interfaces come with the run time.
  [[maybe_unused]] static const bool builtIn = RegisterLibrary(AurStdOle_Description());
  const InterfaceDesc *desc = nullptr;
  Registered(iid, desc);
  return desc;
}

const LibraryDesc *FindLibraryOf(const IID &iid)
{
  FindInterface(iid);
  const InterfaceDesc *desc = nullptr;
  return Registered(iid, desc);
}

const LibraryDesc *FindLibrary(const GUID &libid, WORD major, WORD minor)
{
  Libraries &libraries = TheLibraries();
  std::lock_guard hold(libraries.lock);
  for (const LibraryDesc *library : libraries.all)
    if (*library->libid == libid && library->major == major && library->minor >= minor)
      return library;
  return nullptr;
}

const MemberDesc *FindMember(const InterfaceDesc &itf, DISPID dispid, MemberKind kind)
{
  for (const InterfaceDesc *at = &itf; at; at = at->base)
    for (uint16_t i = 0; i < at->memberCount; ++i) {
      const MemberDesc &member = at->members[i];
      if (member.dispid != dispid)
        continue;
      const bool put = member.kind == MemberKind::Put;
      if (put == (kind == MemberKind::Put))
        return &member;
    }
  return nullptr;
}

} // namespace aur::com
