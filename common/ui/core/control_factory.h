// The control factory: one process-wide table from class name (exact, with case) to creator.
// UI files name their controls by class; the UI builder asks the factory for each of them.
// The UI core registers its own classes; the control modules add theirs through
// AddCtrlFactoryTable, and applications register their own classes before they build a file
// that names them.
#pragma once

#include "ui/core/aur_window.h"

#include <string>
#include <unordered_map>
#include <vector>

class IAurWindowFactory
{
public:
  virtual CAurWindow *Create() = 0;
  // The factory deletes the creators it holds through this interface.
  virtual ~IAurWindowFactory() = default;
};

template <class T> class CAurWindowFactoryImpl : public IAurWindowFactory
{
public:
  CAurWindow *Create() override { return new T; }
};

// A creator that passes one constructor argument (the bitmap button's style, the float edit's
// decimals).
template <class T, int Argument> class CAurWindowFactoryArgImpl : public IAurWindowFactory
{
public:
  CAurWindow *Create() override { return new T(Argument); }
};

class IAurCtrlFactory
{
public:
  // The factory owns the creator from now on; a name already registered gets the new one.
  virtual void RegisterFactory(const std::string &name, IAurWindowFactory *factory) = 0;
  virtual IAurWindowFactory *FindFactory(const std::string &name) = 0;
  // A new control without a window, owned by the caller; null for an unknown name.
  virtual CAurWindow *CreateControl(const std::string &name) = 0;
  virtual void GetNames(std::vector<std::string> &names) = 0;

protected:
  ~IAurCtrlFactory() = default;
};

class CAurCtrlFactoryImpl : public IAurCtrlFactory
{
public:
  // Registers the UI core's classes, then every table added with AddCtrlFactoryTable.
  CAurCtrlFactoryImpl();
  CAurCtrlFactoryImpl(const CAurCtrlFactoryImpl &) = delete;
  CAurCtrlFactoryImpl &operator=(const CAurCtrlFactoryImpl &) = delete;
  virtual ~CAurCtrlFactoryImpl();

  void RegisterFactory(const std::string &name, IAurWindowFactory *factory) override;
  IAurWindowFactory *FindFactory(const std::string &name) override;
  CAurWindow *CreateControl(const std::string &name) override;
  void GetNames(std::vector<std::string> &names) override;

private:
  std::unordered_map<std::string, IAurWindowFactory *> m_factories;
  // Replaced creators stay alive until the factory goes: a caller may still hold one.
  std::vector<IAurWindowFactory *> m_replaced;
};

IAurCtrlFactory *GetCtrlFactory();

namespace aur {

typedef void (*CtrlFactoryTable)(IAurCtrlFactory &factory);
// Adds a module's registrations: run by every factory created later and, when the
// process-wide factory exists already, on it at once.
void AddCtrlFactoryTable(CtrlFactoryTable table);

template <class T> void RegisterCreator(IAurCtrlFactory &factory, const char *name)
{
  factory.RegisterFactory(name, new CAurWindowFactoryImpl<T>);
}

} // namespace aur
