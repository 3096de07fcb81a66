// Quantity definitions and unit names arrive from files and COM clients. The input is one
// definition, optionally followed by a line break and a unit name to look up.
#include "service/findery/units/quantity_mgr.h"

#include <cstddef>
#include <cstdint>

using namespace aur::units;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
  const cstring input(reinterpret_cast<const char *>(data), size);
  const std::size_t split = input.find('\n');
  const cstring definition = input.substr(0, split);
  const cstring unitName = split == cstring::npos ? cstring() : input.substr(split + 1);

  IQuantityMgr *mgr = new CQuantityMgr;
  IQuantity *length = mgr->CreateQuantity("Length", L"", "m");
  mgr->CreateQuantity("Time", L"", "s");
  length->AddUnit(L"", "km", L"", false)->SetScaleOffset(0.001, 0.0);

  const std::int32_t before = mgr->GetQuantityCount();
  IQuantity *q = mgr->CreateQuantity("Fuzz", L"", definition);
  if (q) {
    if (q->GetSIText() != definition || !dynamic_cast<CQuantity *>(q)->Parse(definition))
      __builtin_trap();
  } else if (mgr->GetQuantityCount() != before) {
    __builtin_trap();
  }
  // The unnamed quantity may take part in definitions and collects unknown unit names.
  mgr->CreateQuantity("", L"", definition);
  mgr->Optimise();
  if (IUnit *unit = mgr->GetUnit(unitName)) {
    if (unit->GetQuantity() == nullptr)
      __builtin_trap();
    mgr->GetQuantity(unitName);
    unit->GetQuantity()->RemoveUnit(unit);
  }
  mgr->IsIndexed(unitName);
  mgr->Destroy();
  return 0;
}
