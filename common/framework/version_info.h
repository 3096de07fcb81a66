// The standard text fields of a module's or file's version resource (US English, Unicode
// block 040904B0), read once at construction. Every text is empty when the file has no
// version resource or no such value.
#pragma once

#include "framework/tstring.h"

#include <memory>
#include <windows.h>

namespace aur {

// The module the default CVersionInfo reads; null (the program) unless replaced.
HMODULE GetVersionModule();
void SetVersionModule(HMODULE module);

} // namespace aur

class CVersionInfo
{
public:
  // Reads the version module.
  CVersionInfo();
  // Reads that file; GetPath stays empty.
  explicit CVersionInfo(const tstring &path);
  ~CVersionInfo();
  CVersionInfo(const CVersionInfo &) = delete;
  CVersionInfo &operator=(const CVersionInfo &) = delete;

  const tstring &GetCompanyName() const { return m_companyName; }
  const tstring &GetProductDescription() const { return m_productDescription; }
  const tstring &GetFileVersion() const { return m_fileVersion; }
  const tstring &GetFileDescription() const { return m_fileDescription; }
  const tstring &GetProductName() const { return m_productName; }
  const tstring &GetLegalCopyright() const { return m_legalCopyright; }
  const tstring &GetInternalName() const { return m_internalName; }
  const tstring &GetOriginalFileName() const { return m_originalFileName; }
  const tstring &GetPath() const { return m_path; }

private:
  void Read(const tstring &file);
  tstring ReadText(const wchar_t *name) const;

  std::unique_ptr<BYTE[]> m_block;
  tstring m_companyName;
  tstring m_productDescription;
  tstring m_fileVersion;
  tstring m_fileDescription;
  tstring m_productName;
  tstring m_legalCopyright;
  tstring m_internalName;
  tstring m_originalFileName;
  tstring m_path;
};
