// Connectable objects: a container hands out one connection point per outgoing interface, and
// clients advise their sinks on it, getting a cookie to unadvise with.
#pragma once

#include "oaidl.h"

#ifdef __cplusplus

// Declares the COM interfaces for event callbacks: a client asks the container for the point of
// one interface id, advises its sink there, and keeps the cookie until it unadvises. The two
// enumerators list a container's points and a point's connections. The container is named ahead
// because IConnectionPoint refers to it before its definition.
struct IConnectionPointContainer;

typedef struct tagCONNECTDATA
{
  // A sink handed out by IEnumConnections::Next carries a reference, which the caller must
  // release.
  IUnknown *pUnk;
  DWORD dwCookie;
} CONNECTDATA, *LPCONNECTDATA;

struct IEnumConnections : IUnknown
{
  // By COM's enumerator rules, S_FALSE means fewer than cConnections were delivered; pcFetched may
  // be null only when one is asked for.
  STDMETHOD(Next)(ULONG cConnections, CONNECTDATA *rgcd, ULONG *pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnections **ppEnum) = 0;
};
AUR_DEFINE_IID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPoint : IUnknown
{
  STDMETHOD(GetConnectionInterface)(IID *pIID) = 0;
  STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer **ppCPC) = 0;
  STDMETHOD(Advise)(IUnknown *pUnkSink, DWORD *pdwCookie) = 0;
  STDMETHOD(Unadvise)(DWORD dwCookie) = 0;
  STDMETHOD(EnumConnections)(IEnumConnections **ppEnum) = 0;
};
AUR_DEFINE_IID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");

struct IEnumConnectionPoints : IUnknown
{
  STDMETHOD(Next)(ULONG cConnections, IConnectionPoint **ppCP, ULONG *pcFetched) = 0;
  STDMETHOD(Skip)(ULONG cConnections) = 0;
  STDMETHOD(Reset)() = 0;
  STDMETHOD(Clone)(IEnumConnectionPoints **ppEnum) = 0;
};
AUR_DEFINE_IID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");

struct IConnectionPointContainer : IUnknown
{
  STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints **ppEnum) = 0;
  STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint **ppCP) = 0;
};
AUR_DEFINE_IID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");
inline constexpr IID IID_IConnectionPointContainer = __uuidof(IConnectionPointContainer);

#endif
