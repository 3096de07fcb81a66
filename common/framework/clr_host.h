// The few interfaces of the .NET runtime's hosting loader that ShutDownClrCom uses, laid out as
// the loader defines them (methods in vtable order; those never called are placeholders with
// the right slot). Kept here rather than in the layer: nothing else talks to that loader.
#pragma once

#include <windows.h>

namespace aur::clr {

// {9280188D-0E8E-4867-B30C-7FA83884E8DE}
inline constexpr CLSID kClsidMetaHost = {
    0x9280188D, 0x0E8E, 0x4867, {0xB3, 0x0C, 0x7F, 0xA8, 0x38, 0x84, 0xE8, 0xDE}};
// {D332DB9E-B9B3-4125-8207-A14884F53216}
inline constexpr IID kIidMetaHost = {
    0xD332DB9E, 0xB9B3, 0x4125, {0x82, 0x07, 0xA1, 0x48, 0x84, 0xF5, 0x32, 0x16}};
// {BD39D1D2-BA2F-486A-89B0-B4B0CB466891}
inline constexpr IID kIidRuntimeInfo = {
    0xBD39D1D2, 0xBA2F, 0x486A, {0x89, 0xB0, 0xB4, 0xB0, 0xCB, 0x46, 0x68, 0x91}};

struct IUnknownLike
{
  virtual HRESULT QueryInterface(REFIID iid, void **object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IEnumUnknownLike : IUnknownLike
{
  virtual HRESULT Next(ULONG count, IUnknownLike **items, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknownLike **copy) = 0;
};

struct IRuntimeInfo : IUnknownLike
{
  virtual HRESULT GetVersionString(LPWSTR buffer, DWORD *chars) = 0;
  virtual HRESULT GetRuntimeDirectory(LPWSTR buffer, DWORD *chars) = 0;
  virtual HRESULT IsLoaded(HANDLE process, BOOL *loaded) = 0;
  virtual HRESULT LoadErrorString(UINT id, LPWSTR buffer, DWORD *chars, LONG locale) = 0;
  virtual HRESULT LoadLibraryW(LPCWSTR name, HMODULE *module) = 0;
  virtual HRESULT GetProcAddress(LPCSTR name, LPVOID *proc) = 0;
};

struct IMetaHost : IUnknownLike
{
  virtual HRESULT GetRuntime(LPCWSTR version, REFIID iid, LPVOID *runtime) = 0;
  virtual HRESULT GetVersionFromFile(LPCWSTR file, LPWSTR buffer, DWORD *chars) = 0;
  virtual HRESULT EnumerateInstalledRuntimes(IEnumUnknownLike **runtimes) = 0;
  virtual HRESULT EnumerateLoadedRuntimes(HANDLE process, IEnumUnknownLike **runtimes) = 0;
};

typedef HRESULT(WINAPI *CreateInstanceFunction)(REFCLSID clsid, REFIID iid, LPVOID *object);
typedef void(WINAPI *ShutDownFunction)();

} // namespace aur::clr
