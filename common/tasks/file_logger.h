// A log sink that writes each line to a text file in UTF-8.
#pragma once

#include "tasks/logger.h"

#include <atlcom.h>

class CFileLogger : public CComObjectRootEx<CComSingleThreadModel>, public CLogger
{
public:
  BEGIN_COM_MAP(CFileLogger)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  // Closes any file opened before. An existing file is appended to, never overwritten.
  bool Open(const wchar_t *path);
  bool Open(const tstring &path) { return Open(path.c_str()); }
  void Close();

  void Write(const LogRecord &record) override;
  ~CFileLogger() override;

  void FinalRelease();

protected:
  CFileLogger();

private:
  HANDLE m_file = INVALID_HANDLE_VALUE;
};

// One reference to a new sink in *logger; false, and *logger untouched, when none was made.
bool CreateFileLogger(CFileLogger **logger);
