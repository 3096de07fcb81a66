// A local server of the sample class: serves until the objects it made are all released
// (or, having made none, for 20 s), then exits 0.
#include "remote_sample_object.h"

#include <chrono>
#include <thread>

int main()
{
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IClassFactory *factory = sample::MakeSampleFactory();
  DWORD cookie = 0;
  if (FAILED(CoRegisterClassObject(__uuidof(sample::SampleClass), factory, CLSCTX_LOCAL_SERVER,
                                   REGCLS_MULTIPLEUSE, &cookie)))
    return 2;
  const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(sample::g_made > 0 && sample::g_live == 0) && std::chrono::steady_clock::now() < idle)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  CoRevokeClassObject(cookie);
  factory->Release();
  return 0;
}
