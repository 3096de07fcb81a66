// The log manager: every diagnostic line of a program passes through it to the registered
// sinks. Records are counted by level, stamped with the group depth and handed synchronously,
// under the manager's recursive lock, to every enabled sink in order of registration.
#pragma once

#include "framework/tstring.h"

#include <atlcom.h>
#include <cstdint>
#include <vector>

// Levels: 0 error, 1 warning, 2 information; any other value passes through as information.
struct LogRecord
{
  int32_t level = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t time = 0;
  int32_t depth = 0;
  // The whole line, and where the message proper begins inside it (the same as text when no
  // prefix was put in front). Valid only during the call that hands the record over.
  const wchar_t *text = nullptr;
  const wchar_t *message = nullptr;
  uint32_t tag = 0;
};

// A sink.
struct ILogger : IUnknown
{
  // Valid while the sink lives.
  virtual const wchar_t *GetName() = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void Log(const LogRecord &record) = 0;
};
AUR_DEFINE_IID(ILogger, "A9810BC8-ED56-40F3-A4F5-68BD312F3289");

// Times are seconds as in LogRecord; 0 stands for the current time.
struct ILogMgr : IUnknown
{
  // Owner thread only; a null sink or a call from another thread does nothing. Each
  // registration holds one reference on the sink.
  virtual void AddLogger(ILogger *sink) = 0;
  // Removes the first registration of the sink.
  virtual void RemoveLogger(ILogger *sink) = 0;
  // With a text, logs it at the outer depth before the depth rises; a null text only raises it.
  virtual void BeginGroup(const wchar_t *text, int32_t level, int64_t time = 0) = 0;
  virtual void BeginGroup(const tstring &text, int32_t level, int64_t time = 0) = 0;
  // The depth falls (never below 0) before the text, if any, is logged.
  virtual void EndGroup(const wchar_t *text, int32_t level, int64_t time = 0) = 0;
  virtual void EndGroup(const tstring &text, int32_t level, int64_t time = 0) = 0;
  // flags: reserved, 0 from every caller.
  virtual void Log(int32_t level, const tstring &text, int64_t time = 0, uint32_t flags = 0) = 0;
  // UTF-8 text.
  virtual void LogA(int32_t level, const cstring &text, int64_t time = 0) = 0;
  // Records at level 0, at level 1 and at every other level since creation or the last reset.
  virtual void GetCounts(int32_t *errors, int32_t *warnings, int32_t *others) = 0;
  // Owner thread only.
  virtual void ResetCounts() = 0;
};
AUR_DEFINE_IID(ILogMgr, "A94AA02D-CE34-4464-A1E4-BAD0E9D76075");

// Created with Create as a CComObject: it holds a lock on the module while it lives. The
// reference count is not atomic: references are taken and dropped on the owner thread only,
// while records may come from any thread.
class CLogMgr : public CComObjectRootEx<CComSingleThreadModel>, public ILogMgr
{
public:
  BEGIN_COM_MAP(CLogMgr)
  COM_INTERFACE_ENTRY(ILogMgr)
  END_COM_MAP()

  // One reference to a new manager, owned by the thread that calls this; false and a null
  // pointer when it cannot be made.
  static bool Create(ILogMgr **logMgr);

  void AddLogger(ILogger *sink) override;
  void RemoveLogger(ILogger *sink) override;
  void BeginGroup(const wchar_t *text, int32_t level, int64_t time = 0) override;
  void BeginGroup(const tstring &text, int32_t level, int64_t time = 0) override;
  void EndGroup(const wchar_t *text, int32_t level, int64_t time = 0) override;
  void EndGroup(const tstring &text, int32_t level, int64_t time = 0) override;
  void Log(int32_t level, const tstring &text, int64_t time = 0, uint32_t flags = 0) override;
  void LogA(int32_t level, const cstring &text, int64_t time = 0) override;
  void GetCounts(int32_t *errors, int32_t *warnings, int32_t *others) override;
  void ResetCounts() override;
  virtual ~CLogMgr();

  // Releases the sinks when the last reference goes on the owner thread; on another thread
  // the list is dropped without touching them, as their counts belong to the owner thread.
  void FinalRelease();

protected:
  CLogMgr();

private:
  // The caller holds the lock.
  void LogLocked(int32_t level, const wchar_t *text, int64_t time);
  bool OnOwnerThread() const;

  std::vector<ILogger *> m_sinks;
  int32_t m_depth = 0;
  int32_t m_errors = 0;
  int32_t m_warnings = 0;
  int32_t m_others = 0;
  DWORD m_ownerThread = 0;
  CComAutoCriticalSection m_lock;
};
