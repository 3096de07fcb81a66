// Apartment bookkeeping: which threading model a thread entered COM with, and how often.
#include "objbase.h"

namespace {

struct Apartment
{
  int count = 0;
  DWORD model = COINIT_MULTITHREADED;
};

thread_local Apartment t_apartment;

} // namespace

namespace aur::com {

bool InSingleThreadedApartment()
{
  return t_apartment.count > 0 && t_apartment.model == COINIT_APARTMENTTHREADED;
}

} // namespace aur::com

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
  if (pvReserved)
    return E_INVALIDARG;
  // The other flag bits are dropped, so COINIT_APARTMENTTHREADED with COINIT_DISABLE_OLE1DDE
  // counts as the same model as COINIT_APARTMENTTHREADED alone.
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  Apartment &apartment = t_apartment;
  if (apartment.count == 0) {
    // The model is set by the outermost entry and holds until the count is back at 0. After that
    // the thread may enter with the other one.
    apartment.model = model;
    apartment.count = 1;
    return S_OK;
  }
  if (apartment.model != model)
    return RPC_E_CHANGED_MODE;
  ++apartment.count;
  return S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved)
{
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void WINAPI CoUninitialize(void)
{
  if (t_apartment.count > 0)
    --t_apartment.count;
}

} // extern "C"
