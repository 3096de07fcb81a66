// A named, ordered list of commands of one mode that a session queues and runs as one command;
// sequences may hold delays and other sequences. Filled before it is queued and not changed
// while a session holds it.
#pragma once

#include "cdf/command.h"
#include "framework/err_mgr.h"

#include <memory>
#include <vector>

namespace aur::cdf {

template <class I> class CSequence : public I
{
public:
  using Session = typename I::Session;
  using Connection = typename I::Connection;
  using Children = std::vector<std::unique_ptr<I>>;

  explicit CSequence(const cstring &name) : I(name) {}
  // The children go first to last, before the command itself.
  ~CSequence() override { Clear(); }

  void Add(std::unique_ptr<I> command) { m_commands.push_back(std::move(command)); }
  size_t Count() const { return m_commands.size(); }
  bool IsEmpty() const { return m_commands.empty(); }
  void Clear()
  {
    for (std::unique_ptr<I> &command : m_commands)
      command.reset();
    m_commands.clear();
  }
  typename Children::const_iterator begin() const { return m_commands.begin(); }
  typename Children::const_iterator end() const { return m_commands.end(); }

  // "name [ child child ]".
  cstring GetName() const override
  {
    cstring text = I::GetName();
    text += " [ ";
    for (const std::unique_ptr<I> &command : m_commands) {
      text += command->GetName();
      text += ' ';
    }
    text += ']';
    return text;
  }

  // Runs the children from the first; a queued error stops it for the session to handle (a
  // retry runs the whole sequence again), a child's cancelled or failed flag stops it and is
  // copied, in that order.
  void Execute(IErrorMgr *errors, Session *session, Connection *connection) override
  {
    for (const std::unique_ptr<I> &command : m_commands) {
      command->Execute(errors, session, connection);
      if (errors && errors->HasErrors())
        return;
      if (command->IsCancelled()) {
        this->SetCancelled(true);
        return;
      }
      if (command->IsFailed()) {
        this->SetFailed(true);
        return;
      }
    }
  }

private:
  Children m_commands;
};

} // namespace aur::cdf
