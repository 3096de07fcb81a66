// A log sink that writes each line to the process's console, followed by a line feed.
#pragma once

#include "tasks/logger.h"

#include <atlcom.h>

class CConsoleLogger : public CComObjectRootEx<CComSingleThreadModel>, public CLogger
{
public:
  BEGIN_COM_MAP(CConsoleLogger)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  // Allocates a console when the process has none; true when there is one to write to.
  bool Open();
  // Frees a console that Open allocated; true when none allocated by the sink remains.
  bool Close();

  void Write(const LogRecord &record) override;
  ~CConsoleLogger() override;

  void FinalRelease();

protected:
  CConsoleLogger();

private:
  HANDLE m_output = nullptr;
  bool m_allocated = false;
};

// One reference to a new sink in *logger; false, and *logger untouched, when none was made.
bool CreateConsoleLogger(CConsoleLogger **logger);
