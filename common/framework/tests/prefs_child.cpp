// The other process of the preference tests: "print" loads busprobe's preferences and writes
// them one per line; "save" stores a set of values for the current user.
#include "busprobe_prefs.h"
#include "framework/text.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintString(IPrefsMgr *prefs, const char *name)
{
  IAurString *text = nullptr;
  // An unknown name returns false with no text to use, so the function must leave before reading
  // or releasing it. On success the caller owns one reference, given back after printing.
  if (!prefs->GetString(name, &text)) {
    std::printf("%s unknown\n", name);
    return;
  }
  std::printf("%s=%s\n", name, aur::WideToUtf8String(text->GetText()).c_str());
  text->Release();
}

void PrintInt(IPrefsMgr *prefs, const char *name)
{
  // The getter returns its second argument for an unknown name, so -999 in the output marks a name
  // missing from the tree.
  std::printf("%s=%d\n", name, prefs->GetIntValue(name, -999));
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2)
    return 2;
  auto *prefs = StartBusprobePrefs();
  if (std::strcmp(argv[1], "print") == 0) {
    PrintString(prefs, "Aurik.Locale");
    PrintString(prefs, "Aurik.BP.Gateway");
    PrintInt(prefs, "Aurik.BP.CANBus");
    PrintInt(prefs, "Aurik.BP.RxBufferSize");
    PrintString(prefs, "Aurik.BP.WindowRect");
    PrintInt(prefs, "Aurik.BP.Dialogs.ShowTips");
    uint8_t columns[16] = {};
    // The return value is the number of bytes copied, which is capped at the buffer size given, so
    // the loop stays inside the 16 bytes.
    const uint32_t count = prefs->GetBinary("Aurik.BP.Columns", columns, sizeof columns);
    std::printf("Aurik.BP.Columns=");
    for (uint32_t i = 0; i < count; ++i)
      std::printf("%02x", columns[i]);
    std::printf("\n");
  } else if (std::strcmp(argv[1], "save") == 0) {
    prefs->SetString("Aurik.BP.Gateway", L"gw-from-child \u00e9");
    prefs->SetInt("Aurik.BP.Dialogs.ShowTips", 0);
    // The values set above exist in memory until these calls write them to the store. A failed
    // save gives exit code 3, which the parent process sees.
    if (!prefs->SaveValue("Aurik.BP.Gateway", 1) || !prefs->SaveValue("Aurik.BP.Dialogs.ShowTips", 1))
      return 3;
  } else {
    return 2;
  }
  prefs->Release();
  return 0;
}
