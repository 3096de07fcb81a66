/*
 * Keeps one lazily built factory beside a list of registration tables. A table added before the
 * first GetCtrlFactory call waits in the list until the constructor runs it; one added later is
 * also run at once on the existing factory, so both orders register the same classes.
 */
#include "ui/core/control_factory.h"

#include "ui/core/custom_control.h"
#include "ui/core/panel.h"
#include "ui/core/switch_panel.h"
#include "ui/core/windowless_panel.h"

#include <memory>
#include <mutex>

namespace {

std::vector<aur::CtrlFactoryTable> &Tables()
{
  static std::vector<aur::CtrlFactoryTable> tables;
  return tables;
}

std::unique_ptr<CAurCtrlFactoryImpl> &Instance()
{
  static std::unique_ptr<CAurCtrlFactoryImpl> instance;
  return instance;
}

void RegisterCoreClasses(IAurCtrlFactory &factory)
{
  aur::RegisterCreator<CAurPanel>(factory, "CAurPanel");
  aur::RegisterCreator<CAurSwitchPanel>(factory, "CAurSwitchPanel");
  aur::RegisterCreator<CAurCustom>(factory, "CAurCustom");
  aur::RegisterCreator<CAurWindowlessPanel>(factory, "CAurWindowlessPanel");
}

} // namespace

CAurCtrlFactoryImpl::CAurCtrlFactoryImpl()
{
  RegisterCoreClasses(*this);
  // Instance() stays empty until this constructor returns, so a table must register through its
  // parameter; calling GetCtrlFactory from it would start building another factory.
  for (aur::CtrlFactoryTable table : Tables())
    table(*this);
}

CAurCtrlFactoryImpl::~CAurCtrlFactoryImpl()
{
  for (auto &entry : m_factories)
    delete entry.second;
  for (IAurWindowFactory *factory : m_replaced)
    delete factory;
}

void CAurCtrlFactoryImpl::RegisterFactory(const std::string &name, IAurWindowFactory *factory)
{
  if (!factory)
    return;
  auto [it, inserted] = m_factories.emplace(name, factory);
  // Registering the same pointer again under its name changes nothing; queuing it as replaced
  // would make the destructor delete it twice.
  if (!inserted && it->second != factory) {
    m_replaced.push_back(it->second);
    it->second = factory;
  }
}

IAurWindowFactory *CAurCtrlFactoryImpl::FindFactory(const std::string &name)
{
  auto it = m_factories.find(name);
  return it == m_factories.end() ? nullptr : it->second;
}

CAurWindow *CAurCtrlFactoryImpl::CreateControl(const std::string &name)
{
  IAurWindowFactory *factory = FindFactory(name);
  return factory ? factory->Create() : nullptr;
}

void CAurCtrlFactoryImpl::GetNames(std::vector<std::string> &names)
{
  names.clear();
  names.reserve(m_factories.size());
  for (const auto &entry : m_factories)
    names.push_back(entry.first);
}

IAurCtrlFactory *GetCtrlFactory()
{
  std::unique_ptr<CAurCtrlFactoryImpl> &instance = Instance();
  if (!instance)
    instance = std::make_unique<CAurCtrlFactoryImpl>();
  return instance.get();
}

namespace aur {

void AddCtrlFactoryTable(CtrlFactoryTable table)
{
  if (!table)
    return;
  // A table added twice is kept once, so its creators are not made and replaced a second time.
  for (CtrlFactoryTable known : Tables()) {
    if (known == table)
      return;
  }
  Tables().push_back(table);
  if (Instance())
    table(*Instance());
}

} // namespace aur
