// What the type-library tool's output stands on: the description tables of a library, the
// wire form of call arguments, and the proxy base that forwards an interface's calls to the
// process that owns the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <oaidl.h>
#include <ocidl.h>
#include <vector>

namespace aur::com {

enum class ParamKind : uint8_t
{
  Long,
  ULong,
  UInt,
  Short,
  UShort,
  Byte,
  Bool,
  Bstr,
  Variant,
  Interface,
  Record,
  Guid,
};

enum : uint8_t
{
  kParamOut = 1,
  kParamRetval = 2,
  kParamOptional = 4,
  kParamDefaultNull = 8,
  kParamInOut = 16, // with kParamOut: the value goes in and comes back
};

struct ParamDesc
{
  const wchar_t *name; // null where the library records none
  ParamKind kind;
  const IID *iid;   // of an interface parameter; a record parameter's type GUID
  uint16_t size;    // of a record
  uint8_t flags;    // kParam...
  int32_t fallback; // an optional parameter's default value
};

enum class MemberKind : uint8_t
{
  Method,
  Get,
  Put,
};

struct MemberDesc
{
  const wchar_t *name;
  MemberKind kind;
  DISPID dispid;
  uint16_t slot;
  const ParamDesc *params;
  uint8_t paramCount;
  const wchar_t *help;
};

class CWireReader;
class CWireWriter;
class CProxyManager;
class CInterfaceProxy;

// A stub unpacks the arguments of the call at slot, makes it and packs the out parameters.
using StubFunction = HRESULT (*)(void *itf, unsigned slot, CWireReader &in, CWireWriter &out);
using ProxyMaker = CInterfaceProxy *(*)(CProxyManager *manager);

enum : uint8_t
{
  kInterfaceDual = 1,
  kInterfaceDispatchOnly = 2,
};

struct InterfaceDesc
{
  const wchar_t *name;
  const IID *iid;
  const InterfaceDesc *base; // null when the base is IDispatch or IUnknown
  uint8_t flags;
  const MemberDesc *members; // its own members, in vtable order
  uint16_t memberCount;
  uint16_t firstSlot;
  StubFunction stub;    // null for a dispatch-only interface
  ProxyMaker makeProxy; // null for a dispatch-only interface
};

enum : uint8_t
{
  kImplDefault = 1,
  kImplSource = 2,
};

struct CoclassEntry
{
  const IID *iid;
  uint8_t flags;
};

struct CoclassDesc
{
  const wchar_t *name;
  const CLSID *clsid;
  const CoclassEntry *entries;
  uint16_t count;
};

struct LibraryDesc
{
  const wchar_t *name;
  const GUID *libid;
  WORD major;
  WORD minor;
  const wchar_t *help;
  const InterfaceDesc *interfaces;
  uint16_t interfaceCount;
  const CoclassDesc *coclasses;
  uint16_t coclassCount;
  uint16_t typeInfoCount;
};

// Makes the library's interfaces known to the marshaller and to IDispatch; always true.
bool RegisterLibrary(const LibraryDesc &library);
// The description of an interface of a registered library (or of the built-in ones), or null.
const InterfaceDesc *FindInterface(const IID &iid);
// A registered library by LIBID whose version is major.minor or a later minor, or null.
const LibraryDesc *FindLibrary(const GUID &libid, WORD major, WORD minor);
// The member with this DISPID reached from the interface (its own or a base's), or null; kind
// chooses between a property's get and put.
const MemberDesc *FindMember(const InterfaceDesc &itf, DISPID dispid, MemberKind kind);

class CChannel;

// Arguments in the wire form: little-endian integers, texts as a count and 32-bit code units,
// VARIANTs as their type and value, interfaces as references into the connection's tables.
// Writers never fail mid-way; an interface that cannot be sent sets Error().
class CWireWriter
{
public:
  // Without a channel only in-process calls can use what is written (interfaces stay pointers).
  explicit CWireWriter(CChannel *channel = nullptr) : m_channel(channel) {}

  void PutU8(uint8_t v) { m_data.push_back(v); }
  void PutU16(uint16_t v);
  void PutU32(uint32_t v);
  void PutU64(uint64_t v);
  void PutLong(LONG v) { PutU32(static_cast<uint32_t>(v)); }
  void PutULong(ULONG v) { PutU32(v); }
  void PutUInt(UINT v) { PutU32(v); }
  void PutShort(SHORT v) { PutU16(static_cast<uint16_t>(v)); }
  void PutUShort(USHORT v) { PutU16(v); }
  void PutByte(BYTE v) { PutU8(v); }
  void PutBool(VARIANT_BOOL v) { PutU16(static_cast<uint16_t>(v)); }
  void PutBstr(BSTR text);
  void PutVariant(const VARIANT &value);
  void PutGuid(const GUID &guid);
  void PutBytes(const void *data, size_t size);
  void PutInterface(IUnknown *itf, const IID &iid);
  template <class T> void PutInterface(T *itf, const IID &iid)
  {
    PutInterface(static_cast<IUnknown *>(itf), iid);
  }

  const std::vector<uint8_t> &Data() const { return m_data; }
  std::vector<uint8_t> &Data() { return m_data; }
  HRESULT Error() const { return m_error; }

private:
  void PutRecord(const VARIANT &value);

  CChannel *m_channel;
  std::vector<uint8_t> m_data;
  HRESULT m_error = S_OK;
};

// Reads what a CWireWriter wrote, strictly: a value that runs past the end, a count larger
// than what is left, an unknown VARIANT type or object fails the reader (RPC_E_INVALID_DATAPACKET
// or the lookup's error) and every later read fails too. Nothing is allocated for a value
// whose bytes are not all there.
class CWireReader
{
public:
  CWireReader(const uint8_t *data, size_t size, CChannel *channel = nullptr)
      : m_data(data), m_size(size), m_channel(channel)
  {
  }

  bool GetU8(uint8_t &v);
  bool GetU16(uint16_t &v);
  bool GetU32(uint32_t &v);
  bool GetU64(uint64_t &v);
  bool GetLong(LONG &v);
  bool GetULong(ULONG &v);
  bool GetUInt(UINT &v);
  bool GetShort(SHORT &v);
  bool GetUShort(USHORT &v);
  bool GetByte(BYTE &v) { return GetU8(v); }
  bool GetBool(VARIANT_BOOL &v);
  // *text is null unless the read succeeded.
  bool GetBstr(BSTR *text);
  // *value is empty unless the read succeeded.
  bool GetVariant(VARIANT *value);
  // The same inside an array of the given nesting depth (too deep fails).
  bool GetVariantDepth(VARIANT *value, int depth);
  bool GetGuid(GUID &guid);
  bool GetBytes(void *data, size_t size);
  // *ppv holds a reference for the caller, or null.
  bool GetInterface(const IID &iid, void **ppv);

  // True when everything was read and nothing failed; fails the reader when bytes are left.
  bool Finish();
  bool Failed() const { return FAILED(m_error); }
  HRESULT Error() const { return FAILED(m_error) ? m_error : S_OK; }
  void Fail(HRESULT error);
  size_t Remaining() const { return m_size - m_offset; }

private:
  bool Take(size_t size, const uint8_t *&at);
  bool GetRecord(VARIANT &made);

  const uint8_t *m_data;
  size_t m_size;
  size_t m_offset = 0;
  CChannel *m_channel;
  HRESULT m_error = S_OK;
};

// In parameters a stub owns for the length of the call.
class CInBstr
{
public:
  CInBstr() = default;
  ~CInBstr();
  CInBstr(const CInBstr &) = delete;
  CInBstr &operator=(const CInBstr &) = delete;
  BSTR *Out() { return &m_text; }
  BSTR Get() const { return m_text; }

private:
  BSTR m_text = nullptr;
};

class CInVariant
{
public:
  CInVariant();
  ~CInVariant();
  CInVariant(const CInVariant &) = delete;
  CInVariant &operator=(const CInVariant &) = delete;
  VARIANT *Out() { return &m_value; }
  VARIANT Get() const { return m_value; }

private:
  VARIANT m_value;
};

template <class T> class CInParam
{
public:
  CInParam() = default;
  ~CInParam()
  {
    if (m_itf)
      m_itf->Release();
  }
  CInParam(const CInParam &) = delete;
  CInParam &operator=(const CInParam &) = delete;
  void **Out() { return reinterpret_cast<void **>(&m_itf); }
  T *Get() const { return m_itf; }

private:
  T *m_itf = nullptr;
};

// One interface of an object that lives in another process. Its IUnknown is the object's
// (the manager's); its calls go over the manager's connection.
class CInterfaceProxy
{
public:
  CInterfaceProxy(CProxyManager *manager, const IID &iid) : m_manager(manager), m_iid(iid) {}
  virtual ~CInterfaceProxy() = default;
  CInterfaceProxy(const CInterfaceProxy &) = delete;
  CInterfaceProxy &operator=(const CInterfaceProxy &) = delete;

  virtual void *Interface() = 0;
  CProxyManager *Manager() const { return m_manager; }
  const IID &Iid() const { return m_iid; }

  HRESULT ProxyQueryInterface(REFIID riid, void **ppv);
  ULONG ProxyAddRef();
  ULONG ProxyRelease();
  HRESULT ProxyGetTypeInfoCount(UINT *pctinfo);
  HRESULT ProxyGetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo);
  HRESULT ProxyGetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId);
  HRESULT ProxyInvoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                      VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr);

private:
  CProxyManager *const m_manager;
  const IID m_iid;
};

// One call through a proxy: arguments in, Invoke, out parameters read from Out().
class CProxyCall
{
public:
  CProxyCall(CInterfaceProxy &proxy, unsigned slot);
  ~CProxyCall();
  CProxyCall(const CProxyCall &) = delete;
  CProxyCall &operator=(const CProxyCall &) = delete;
  CWireWriter &In() { return m_in; }
  HRESULT Invoke();
  CWireReader &Out() { return *m_out; }

private:
  CInterfaceProxy &m_proxy;
  unsigned m_slot;
  CWireWriter m_in;
  std::vector<uint8_t> m_reply;
  std::unique_ptr<CWireReader> m_out;
};

#define AUR_COM_PROXY_UNKNOWN()                                                                              \
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override                                                \
  {                                                                                                          \
    return ProxyQueryInterface(riid, ppv);                                                                   \
  }                                                                                                          \
  STDMETHOD_(ULONG, AddRef)() override                                                                       \
  {                                                                                                          \
    return ProxyAddRef();                                                                                    \
  }                                                                                                          \
  STDMETHOD_(ULONG, Release)() override                                                                      \
  {                                                                                                          \
    return ProxyRelease();                                                                                   \
  }

#define AUR_COM_PROXY_DISPATCH()                                                                             \
  STDMETHOD(GetTypeInfoCount)(UINT * pctinfo) override                                                       \
  {                                                                                                          \
    return ProxyGetTypeInfoCount(pctinfo);                                                                   \
  }                                                                                                          \
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo * *ppTInfo) override                              \
  {                                                                                                          \
    return ProxyGetTypeInfo(iTInfo, lcid, ppTInfo);                                                          \
  }                                                                                                          \
  STDMETHOD(GetIDsOfNames)                                                                                   \
  (REFIID riid, LPOLESTR * rgszNames, UINT cNames, LCID lcid, DISPID * rgDispId) override                    \
  {                                                                                                          \
    return ProxyGetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);                                      \
  }                                                                                                          \
  STDMETHOD(Invoke)                                                                                          \
  (DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS * pDispParams, VARIANT * pVarResult, \
   EXCEPINFO * pExcepInfo, UINT * puArgErr) override                                                         \
  {                                                                                                          \
    return ProxyInvoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);     \
  }

// IDispatch of a dual interface answered from its description: names to DISPIDs, and Invoke
// converting the arguments to the member's types and calling it through its vtable. Optional
// parameters left out take their defaults; a retval comes back in pVarResult, other out
// parameters through their by-reference arguments (VT_BYREF and the parameter's type, an in/out
// one bringing its value in).
HRESULT DispatchGetIDsOfNames(const InterfaceDesc &itf, LPOLESTR *names, UINT count, DISPID *ids);
HRESULT DispatchInvoke(const InterfaceDesc &itf, void *object, DISPID dispid, WORD flags, DISPPARAMS *params,
                       VARIANT *result, UINT *argErr);

// The type information of an interface: from the registered library of this LIBID and major
// version whose minor version is at least minor, or from the library that the registry's
// Interface\{iid}\TypeLib names (TYPE_E_LIBNOTREGISTERED without one).
HRESULT LoadRegisteredTypeInfo(const GUID &libid, WORD major, WORD minor, REFIID iid, ITypeInfo **info);
HRESULT LoadTypeInfoOfInterface(REFIID iid, ITypeInfo **info);
// A library in the binary form held in memory (what LoadTypeLibEx reads from a file).
HRESULT LoadTypeLibFromMemory(const uint8_t *data, size_t size, ITypeLib **library);
// The registered library that describes the interface, or null.
const LibraryDesc *FindLibraryOf(const IID &iid);

// IDispatch of a dual interface from its description, for objects that implement Interface.
// GetTypeInfo hands out the interface's type info from its library as registered, at least
// version Major.Minor (0.0: the version the program was built with).
template <class Interface, WORD Major = 0, WORD Minor = 0> class CTableDispatch : public Interface
{
public:
  STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) override
  {
    if (!pctinfo)
      return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID, ITypeInfo **ppTInfo) override
  {
    if (!ppTInfo)
      return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0)
      return DISP_E_BADINDEX;
    const LibraryDesc *library = FindLibraryOf(__uuidof(Interface));
    if (!library)
      return TYPE_E_ELEMENTNOTFOUND;
    const bool own = Major == 0 && Minor == 0;
    return LoadRegisteredTypeInfo(*library->libid, own ? library->major : Major, own ? library->minor : Minor,
                                  __uuidof(Interface), ppTInfo);
  }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *rgszNames, UINT cNames, LCID, DISPID *rgDispId) override
  {
    const InterfaceDesc *desc = FindInterface(__uuidof(Interface));
    return desc ? DispatchGetIDsOfNames(*desc, rgszNames, cNames, rgDispId) : DISP_E_UNKNOWNNAME;
  }
  STDMETHOD(Invoke)
  (DISPID dispIdMember, REFIID, LCID, WORD wFlags, DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *,
   UINT *puArgErr) override
  {
    const InterfaceDesc *desc = FindInterface(__uuidof(Interface));
    return desc ? DispatchInvoke(*desc, static_cast<Interface *>(this), dispIdMember, wFlags, pDispParams,
                                 pVarResult, puArgErr)
                : DISP_E_MEMBERNOTFOUND;
  }
};

// The connection a call arrived on while its stub runs: 0 for a call made within the process.
uint64_t CurrentCaller();
// Runs done once when that connection ends (at once when it has ended); false for caller 0.
bool WhenCallerGone(uint64_t caller, std::function<void()> done);

} // namespace aur::com
