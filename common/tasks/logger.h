// The common base of the log sinks: name, enabled switch, and an optional local-time prefix
// that also ends the line. Each sink writes the prepared record to its own medium.
#pragma once

#include "framework/log_mgr.h"
#include "framework/tstring.h"

class CLogger : public ILogger
{
public:
  // The IUnknown slots are left to the COM object that wraps a concrete sink.
  const wchar_t *GetName() override;
  bool IsEnabled() override;
  void SetEnabled(bool enabled) override;
  // Does not look at the enabled switch: the log manager does.
  void Log(const LogRecord &record) override;

  virtual void SetTimePrefix(bool prefix);
  // A format of the C library's wcsftime.
  virtual void SetTimeFormat(const tstring &format);
  virtual void Write(const LogRecord &record) = 0;
  virtual ~CLogger();

  bool GetTimePrefix() const { return m_timePrefix; }
  tstring GetTimeFormat() const { return m_timeFormat; }

protected:
  explicit CLogger(const wchar_t *name);

private:
  // Empty when the time cannot be shown or its text does not fit 128 characters.
  tstring FormatTime(int64_t time) const;

  bool m_timePrefix = false;
  tstring m_timeFormat = L"%c";
  tstring m_name;
  bool m_enabled = true;
};
