// A client of the discovery service in a process of its own, driven line by line on its
// standard input, for the tests that run findery, its peers and its clients as real processes.
// It activates the service, advises both event interfaces and prints every event as
// "e<interface> <dispid> <arguments…>"; then it answers these commands:
//   types <service type>   AddServiceType              → "types <hr>"
//   hesk <rate>            HeskBitrate, then EnableHeskDiscovery(1) → "hesk <hr>"
//   rate <rate>            HeskBitrate                 → "rate <hr>"
//   devices                the Devices collection      → "device <type> <name> <port> <address>" each,
//                                                        then "devices <count>"
// with HRESULTs in hexadecimal. End of input releases everything and ends the program (0).
#include "discovery/discovery_service.h"
#include "platform/com/unknown_impl.h"

#include <atomic>
#include <combaseapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <oleauto.h>
#include <string>
#include <windows.h>

namespace {

// Held for a whole line: events can be invoked on other threads while main prints an answer.
std::mutex g_print;

void Print(const std::string &line)
{
  std::lock_guard hold(g_print);
  std::fputs((line + "\n").c_str(), stdout);
  // Standard output into a pipe is buffered in blocks; without the flush a test waiting for this
  // line would not see it.
  std::fflush(stdout);
}

// Converts in two passes, the first only asking for the size. The length comes from SysStringLen,
// so no terminator is counted; a null or empty BSTR gives an empty string.
std::string Narrow(BSTR text)
{
  if (!text)
    return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(SysStringLen(text)), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// Lower-case digits without prefix or padding: S_OK gives "0", E_FAIL gives "80004005".
std::string Hex(HRESULT hr)
{
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(hr));
  return text;
}

// The caller frees the result with SysFreeString. Text without characters gives an empty BSTR;
// SysAllocStringLen adds the terminator that n does not count.
BSTR Wide(const std::string &text)
{
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out, n);
  return out;
}

// A sink on main's stack, answering also for the event interface it was advised for.
class CSink final : public aur::com::CQueryInterface<IDispatch>
{
public:
  CSink(const IID &iid, const char *tag) : m_iid(iid), m_tag(tag) {}
  STDMETHOD(QueryInterface)(REFIID riid, void **ppv) override
  {
    // The event interfaces are called through IDispatch::Invoke, so a request for the advised IID
    // is answered with the IDispatch pointer.
    return CQueryInterface::QueryInterface(riid == m_iid ? IID_IDispatch : riid, ppv);
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
  // Nothing is deleted at zero, because the sink's lifetime is that of main's frame; the count is
  // only kept and returned.
  STDMETHOD_(ULONG, Release)() override { return --m_refs; }
  STDMETHOD(GetTypeInfoCount)(UINT *count) override
  {
    *count = 0;
    return S_OK;
  }
  STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
  STDMETHOD(Invoke)
  (DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
  {
    std::string line = std::string(m_tag) + " " + std::to_string(id);
    // rgvarg holds the arguments last to first, so counting down prints them in their declared
    // order: with cArgs 2 the body runs for i = 1, then 0. Anything but a BSTR is printed as "?".
    for (UINT i = params ? params->cArgs : 0; i-- > 0;)
      line += " " + (params->rgvarg[i].vt == VT_BSTR ? Narrow(params->rgvarg[i].bstrVal) : std::string("?"));
    Print(line);
    return S_OK;
  }

private:
  const IID m_iid;
  const char *m_tag;
  std::atomic<ULONG> m_refs{1};
};

// hr follows only the collection and its count. A device that cannot be fetched is left out, yet
// the closing line still gives the collection's count; if the collection or count fails, that line
// carries the HRESULT instead.
void ListDevices(IAurDiscoveryService2 *service)
{
  IAurDiscoveryServiceDevices *devices = nullptr;
  HRESULT hr = service->get_Devices(&devices);
  LONG count = 0;
  if (SUCCEEDED(hr))
    hr = devices->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    IAurDiscoveryServiceDevice *device = nullptr;
    if (FAILED(devices->get_Index(i, &device)))
      continue;
    // Set to null first, so that a getter that fails without touching its result still leaves
    // something Narrow and SysFreeString accept.
    BSTR type = nullptr, name = nullptr;
    device->get_ServiceType(&type);
    device->get_Name(&name);
    CAurDiscoveryDeviceAddressRecord address{};
    std::string where = "-";
    if (SUCCEEDED(device->get_Address(&address))) {
      // 16 bytes make 32 digits and a terminator. Each call writes two digits and a null, which
      // the next call overwrites: byte 1 goes to hex[2] and hex[3].
      char hex[40] = {};
      for (int b = 0; b < 16; ++b)
        std::snprintf(hex + 2 * b, 3, "%02x", address.m_addr[b]);
      where = std::to_string(address.m_port) + " " + hex;
    }
    Print("device " + Narrow(type) + " " + Narrow(name) + " " + where);
    SysFreeString(type);
    SysFreeString(name);
    device->Release();
  }
  if (devices)
    devices->Release();
  Print(FAILED(hr) ? "devices " + Hex(hr) : "devices " + std::to_string(count));
}

} // namespace

int main()
{
  // In the multithreaded apartment events arrive while main blocks in fgets; a single-threaded one
  // would need a message loop here.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IAurDiscoveryService2 *service = nullptr;
  HRESULT hr = CoCreateInstance(__uuidof(AurDiscoveryService), nullptr, CLSCTX_ALL,
                                __uuidof(IAurDiscoveryService2), reinterpret_cast<void **>(&service));
  if (FAILED(hr)) {
    Print("activation " + Hex(hr));
    return 3;
  }
  IConnectionPointContainer *container = nullptr;
  hr = service->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
  CSink first(__uuidof(_IAurDiscoveryServiceEvents), "e1"),
      second(__uuidof(_IAurDiscoveryServiceEvents2), "e2");
  IConnectionPoint *points[2] = {};
  DWORD cookies[2] = {};
  const IID *iids[2] = {&__uuidof(_IAurDiscoveryServiceEvents), &__uuidof(_IAurDiscoveryServiceEvents2)};
  CSink *sinks[2] = {&first, &second};
  // The index ties together interface, connection point, sink and cookie. A failure before or in
  // the loop ends it and is reported below.
  for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
    hr = container->FindConnectionPoint(*iids[i], &points[i]);
    if (SUCCEEDED(hr))
      hr = points[i]->Advise(sinks[i], &cookies[i]);
  }
  if (FAILED(hr)) {
    Print("advise " + Hex(hr));
    return 4;
  }
  // Printed only when both sinks are advised, so whoever waits for it can cause events knowing
  // that they will be heard.
  Print("ready");

  char buffer[512];
  // A command with its newline must fit in 511 characters, or it is read as more than one. End of
  // input gives null and leads to the release below.
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    const size_t space = line.find(' ');
    // Without a space the position is npos and substr takes the whole line, as for "devices";
    // "rate 4" has it at 4 and gives "rate" and "4".
    const std::string command = line.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (command == "types") {
      BSTR type = Wide(argument);
      Print("types " + Hex(service->AddServiceType(type)));
      SysFreeString(type);
    } else if (command == "hesk") {
      HRESULT result = service->put_HeskBitrate(static_cast<BYTE>(std::atoi(argument.c_str())));
      if (SUCCEEDED(result))
        result = service->EnableHeskDiscovery(1);
      Print("hesk " + Hex(result));
    } else if (command == "rate") {
      Print("rate " + Hex(service->put_HeskBitrate(static_cast<BYTE>(std::atoi(argument.c_str())))));
    } else if (command == "devices") {
      ListDevices(service);
    } else {
      Print("unknown " + command);
    }
  }
  // The sinks must be unadvised before main returns and their stack frame goes. Results are not
  // checked, so a connection already lost does not change the exit code.
  for (int i = 0; i < 2; ++i) {
    points[i]->Unadvise(cookies[i]);
    points[i]->Release();
  }
  container->Release();
  service->Release();
  CoUninitialize();
  return 0;
}
