// The object the marshaller's tests call from another thread or process.
#pragma once

#include "remote_sample_typelib.h"

#include <atomic>
#include <combaseapi.h>

namespace sample {

struct SampleClass;
AUR_DEFINE_IID(SampleClass, "E3B1C7A4-2D5F-4A86-9C30-7F1D8B6E2A95");

// Objects alive in this process.
extern std::atomic<int> g_live;
// Objects ever made here.
extern std::atomic<int> g_made;

IRemoteSample2 *MakeSample();
IClassFactory *MakeSampleFactory();

} // namespace sample
