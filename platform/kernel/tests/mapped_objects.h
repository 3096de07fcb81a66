// Whether the dynamic loader has a shared object mapped: the module tests check that a
// library is really gone after its last FreeLibrary, not only that its handle is.
#pragma once

#include <link.h>
#include <string>

namespace kernel_test {

// True when a mapped object's path ends in fileName.
inline bool IsMappedBySystem(const std::string &fileName)
{
  struct Search
  {
    const std::string *name;
    bool found = false;
  } search{&fileName};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.size() >= s->name->size() &&
            path.compare(path.size() - s->name->size(), s->name->size(), *s->name) == 0)
          s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

} // namespace kernel_test
