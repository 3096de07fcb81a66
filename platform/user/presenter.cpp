#include "presenter.h"

#include <mutex>

namespace aur::platform::user {

namespace {

struct PresenterSlot
{
  std::mutex lock;
  std::shared_ptr<IPresenter> presenter;
};

PresenterSlot &Slot()
{
  static PresenterSlot *slot = new PresenterSlot;
  return *slot;
}

} // namespace

std::shared_ptr<IPresenter> SetPresenter(std::shared_ptr<IPresenter> presenter)
{
  PresenterSlot &slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  std::swap(slot.presenter, presenter);
  return presenter;
}

std::shared_ptr<IPresenter> GetPresenter()
{
  PresenterSlot &slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  return slot.presenter;
}

} // namespace aur::platform::user
