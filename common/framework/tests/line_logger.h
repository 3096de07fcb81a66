// A logger for tests: keeps every line the log manager hands it, from any thread, with its
// level, and waits for a line to come.
#pragma once

#include "framework/log_mgr.h"
#include "framework/text.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CLineLogger : public CComObjectRootEx<CComMultiThreadModel>, public ILogger
{
public:
  BEGIN_COM_MAP(CLineLogger)
  COM_INTERFACE_ENTRY(ILogger)
  END_COM_MAP()

  const wchar_t *GetName() override { return L"lines"; }
  bool IsEnabled() override { return true; }
  void SetEnabled(bool) override {}
  void Log(const LogRecord &record) override
  {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_lines.emplace_back(record.level, aur::WideToUtf8String(record.text));
    }
    m_changed.notify_all();
  }

  // The lines so far, each as "<level> <text>".
  std::vector<std::string> Lines() const
  {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> out;
    for (const auto &[level, line] : m_lines)
      out.push_back(std::to_string(level) + " " + line);
    return out;
  }

  // The level of the first line holding the text, or -1 when none came within the bound.
  int WaitFor(const std::string &text, std::chrono::milliseconds bound)
  {
    std::unique_lock<std::mutex> lock(m_lock);
    int level = -1;
    m_changed.wait_for(lock, bound, [&] {
      for (const auto &[l, line] : m_lines)
        if (line.find(text) != std::string::npos) {
          level = l;
          return true;
        }
      return false;
    });
    return level;
  }

private:
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::pair<int, std::string>> m_lines;
};
