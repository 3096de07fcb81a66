/*
 * Reads the text fields of a version resource once, at construction, and keeps them as strings.
 * The default constructor first finds the path of the version module and then follows the same
 * route as the constructor taking a path: Read loads the whole resource into m_block, and ReadText
 * looks up one value at a time in it.
 */
#include "framework/version_info.h"

#include <cwchar>

namespace aur {
namespace {

// Only borrowed: whoever sets it keeps the module loaded and frees it.
HMODULE g_versionModule = nullptr;

} // namespace

HMODULE GetVersionModule()
{
  return g_versionModule;
}

void SetVersionModule(HMODULE module)
{
  g_versionModule = module;
}

} // namespace aur

CVersionInfo::CVersionInfo()
{
  // A long path is read whole rather than cut at MAX_PATH.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(aur::GetVersionModule(), path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return;
    // A result equal to the buffer size means the path was cut, so the buffer doubles, from 260 to
    // 520 to 1040 characters, until the length is strictly smaller.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  m_path = path;
  Read(m_path);
}

CVersionInfo::CVersionInfo(const tstring &path)
{
  Read(path);
}

CVersionInfo::~CVersionInfo() = default;

void CVersionInfo::Read(const tstring &file)
{
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0)
    return;
  m_block = std::make_unique<BYTE[]>(size);
  // The block must be filled before any ReadText call, which returns empty text without one.
  if (!GetFileVersionInfoW(file.c_str(), 0, size, m_block.get())) {
    m_block.reset();
    return;
  }
  m_companyName = ReadText(L"CompanyName");
  m_productDescription = ReadText(L"ProductDescription");
  m_fileVersion = ReadText(L"FileVersion");
  m_fileDescription = ReadText(L"FileDescription");
  m_productName = ReadText(L"ProductName");
  m_legalCopyright = ReadText(L"LegalCopyright");
  m_internalName = ReadText(L"InternalName");
  m_originalFileName = ReadText(L"OriginalFileName");
}

tstring CVersionInfo::ReadText(const wchar_t *name) const
{
  if (!m_block)
    return {};
  const std::wstring subBlock = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(m_block.get(), subBlock.c_str(), &value, &length) || !value || length == 0)
    return {};
  // The length bounds the read even when the stored text lacks its terminator.
  const wchar_t *text = static_cast<const wchar_t *>(value);
  return tstring(text, wcsnlen(text, length));
}
