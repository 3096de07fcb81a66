// UI files as a satellite language library of another version may carry them: the reader
// never reads past the bytes, and the builder, with the real control classes, never crashes,
// keeps the root, leaves every named control adopted by the tree, and the tree lays out.
#include "ui/core/panel.h"
#include "ui/core/ui_builder.h"
#include "ui/core/ui_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool InTree(IAurWindow *root, IAurWindow *control)
{
  for (IAurWindow *w = control; w; w = w->GetParent()) {
    if (w == root)
      return true;
  }
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  aur::CUiFileReader reader(bytes.data(), bytes.size());
  aur::UiRecord record;
  while (reader.Next(record)) {
  }
  auto *root = new CAurPanel;
  {
    CUIBuilder builder(root, nullptr);
    builder.BuildFrom(bytes.data(), bytes.size());
    if (builder.FindByName("__Root") != root)
      std::abort();
    for (const auto &entry : builder.GetNameMap()) {
      if (!InTree(root, entry.second))
        std::abort();
    }
    // Whatever the file set, the tree lays out.
    root->Measure();
    root->Arrange(RECT{0, 0, 640, 480}, 0);
  }
  root->Destroy();
  return 0;
}
