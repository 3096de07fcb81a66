// The statements of a resource script: LANGUAGE, STRINGTABLE, VERSIONINFO, DIALOGEX, BITMAP,
// ICON, RCDATA, MESSAGETABLE and resources of named or numbered types (such as "UIFILE") read
// from a file or written inline. Data files are looked for beside the script that names them,
// then in the include folders.
#pragma once

#include "preprocessor.h"
#include "resource_set.h"

#include <string>
#include <vector>

namespace aur::rc {

class CScriptParser
{
public:
  CScriptParser(CPreprocessor &in, CResourceSet &out);

  void Parse();

  // The data files read, for the build's dependency list.
  const std::vector<std::string> &DataFiles() const { return dataFiles_; }

private:
  struct Options
  {
    uint16_t language;
  };

  void Statement();
  void Resource(ResourceId name, const SourcePosition &where);
  void StringTable(const SourcePosition &where);
  void VersionInfo(const ResourceId &name, const SourcePosition &where);
  void Dialog(const ResourceId &name, const SourcePosition &where);
  void Icon(const ResourceId &name, const SourcePosition &where, uint16_t language, bool cursor);
  void MessageTable(const ResourceId &name, const SourcePosition &where, uint16_t language);

  // Memory flags, LANGUAGE, CHARACTERISTICS and VERSION between a resource's type and its body.
  void ResourceOptions(uint16_t &language);
  uint16_t LanguageStatement();
  ResourceId NameOrId(const char *what);
  std::wstring Text(const char *what);
  uint32_t Number(const char *what);
  int16_t Coordinate(const char *what);
  uint32_t Style(uint32_t initial);
  bool AcceptComma();
  void ExpectComma(const char *before);
  void ExpectBegin(const char *what);
  bool AtEnd();
  std::vector<uint8_t> RawData();
  std::string ReadDataFile(std::string &path);
  std::string DataFileName();

  [[noreturn]] void Fail(const Token &at, const std::string &message);
  static std::string Describe(const Token &token);

  CPreprocessor &in_;
  CResourceSet &out_;
  uint16_t language_ = 0x0409;
  std::vector<std::string> dataFiles_;
};

} // namespace aur::rc
