/*
 * Keeps the current presenter in one process-wide slot, created on first use and never deleted, so
 * calls during exit still find it.
 */
#include "presenter.h"

#include "shared_slot.h"

namespace aur::platform::user {

namespace {

CSharedSlot<IPresenter> &Slot()
{
  static auto *slot = new CSharedSlot<IPresenter>;
  return *slot;
}

} // namespace

std::shared_ptr<IPresenter> SetPresenter(std::shared_ptr<IPresenter> presenter)
{
  return Slot().Set(std::move(presenter));
}

std::shared_ptr<IPresenter> GetPresenter()
{
  return Slot().Get();
}

} // namespace aur::platform::user
