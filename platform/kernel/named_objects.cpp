/*
 * Turns the names given to Create and Open functions into keys and maps those keys to live
 * objects. The map holds weak references, so an object's life is decided by its handles and other
 * owners. FindNamedObject and AddNamedObject take no lock; callers hold LockNamedObjects across
 * both, so that lookup and entry are one step.
 */
#include "named_objects.h"

#include <map>

namespace aur::platform {

namespace {

constexpr std::wstring_view kGlobalPrefix = L"Global\\";
constexpr std::wstring_view kLocalPrefix = L"Local\\";

struct Namespace
{
  std::mutex lock;
  std::map<std::wstring, std::weak_ptr<KernelObject>> objects;
  size_t sweepAt{64};
};

// Never destroyed: threads may still open objects while the process exits.
Namespace &TheNamespace()
{
  static Namespace *names = new Namespace;
  return *names;
}

} // namespace

bool ParseObjectName(LPCWSTR name, ObjectName &out)
{
  out = ObjectName{};
  if (!name || !*name)
    return true;
  std::wstring_view view(name);
  // The prefix counts towards the length, and a name of exactly MAX_PATH characters still passes.
  if (view.size() > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  if (view.starts_with(kGlobalPrefix)) {
    out.global = true;
    view.remove_prefix(kGlobalPrefix.size());
  } else if (view.starts_with(kLocalPrefix)) {
    view.remove_prefix(kLocalPrefix.size());
  }
  // A prefix with nothing after it is an error, unlike an empty name, which means unnamed.
  if (view.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (view.find(L'\\') != std::wstring_view::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  out.named = true;
  out.name = view;
  // "x" and "Local\x" both give the key "Local\x", while "Global\x" keeps a key of its own.
  out.key = std::wstring(out.global ? kGlobalPrefix : kLocalPrefix) + out.name;
  return true;
}

bool ParseOpenName(LPCWSTR name, ObjectName &out)
{
  if (!ParseObjectName(name, out))
    return false;
  if (!out.named) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

std::unique_lock<std::mutex> LockNamedObjects()
{
  return std::unique_lock<std::mutex>(TheNamespace().lock);
}

std::shared_ptr<KernelObject> FindNamedObject(const std::wstring &key)
{
  Namespace &names = TheNamespace();
  auto found = names.objects.find(key);
  if (found == names.objects.end())
    return nullptr;
  // The object may have died since it was entered; its stale entry is dropped here.
  std::shared_ptr<KernelObject> object = found->second.lock();
  if (!object)
    names.objects.erase(found);
  return object;
}

void AddNamedObject(const std::wstring &key, const std::shared_ptr<KernelObject> &object)
{
  Namespace &names = TheNamespace();
  names.objects[key] = object;
  // Names of closed objects linger until looked up again; clear them out now and then.
  if (names.objects.size() >= names.sweepAt) {
    std::erase_if(names.objects, [](const auto &entry) { return entry.second.expired(); });
    // With 50 names left the next sweep comes at 100 entries, with 10 left at 64, so sweeps stay
    // rare as the map grows.
    names.sweepAt = std::max<size_t>(64, names.objects.size() * 2);
  }
}

} // namespace aur::platform
