/*
 * Checks that shutting down COM interop reaches every loaded runtime, falls back to the loader
 * when the runtimes cannot be listed, releases what it obtained and does nothing when the loader
 * is absent.
 */
#include "framework/system.h"

#include <gtest/gtest.h>

namespace {

typedef void (*SetUpFunction)(int runtimes, int failCreate);
typedef void (*CountsFunction)(int *loader, int *runtime, long *live);

// Loads the stand-in loader (libMsCorEE.so beside the test) for the length of one test.
class ClrLoader : public testing::Test
{
protected:
  void SetUp() override
  {
    m_module = LoadLibraryW(L"MsCorEE.dll");
    ASSERT_NE(m_module, nullptr);
    // The detour through void (*)() keeps the compiler from warning about a cast between unlike
    // function types.
    m_setUp = reinterpret_cast<SetUpFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, "FakeClrSetUp")));
    m_counts = reinterpret_cast<CountsFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, "FakeClrCounts")));
    ASSERT_NE(m_setUp, nullptr);
    ASSERT_NE(m_counts, nullptr);
  }

  void TearDown() override
  {
    if (m_module) {
      EXPECT_TRUE(FreeLibrary(m_module));
    }
    // ShutDownClrCom took no reference of its own: one FreeLibrary unloads it.
    EXPECT_EQ(GetModuleHandleW(L"MsCorEE.dll"), nullptr);
  }

  HMODULE m_module = nullptr;
  SetUpFunction m_setUp = nullptr;
  CountsFunction m_counts = nullptr;
};

} // namespace

TEST_F(ClrLoader, EveryLoadedRuntimeShutsDownAndEveryObjectIsReleased)
{
  m_setUp(3, 0);
  aur::ShutDownClrCom();
  // Starting at -1 keeps a count that was never written from passing as 0.
  int loader = -1, runtime = -1;
  long live = -1;
  m_counts(&loader, &runtime, &live);
  EXPECT_EQ(runtime, 3);
  EXPECT_EQ(loader, 0);
  EXPECT_EQ(live, 0);
}

TEST_F(ClrLoader, WithoutAMetaHostTheLoaderShutsDownItself)
{
  // The 1 makes creating the meta host fail; no runtime is shut down then, only the loader itself,
  // once.
  m_setUp(3, 1);
  aur::ShutDownClrCom();
  int loader = -1, runtime = -1;
  long live = -1;
  m_counts(&loader, &runtime, &live);
  EXPECT_EQ(loader, 1);
  EXPECT_EQ(runtime, 0);
  EXPECT_EQ(live, 0);
}

// A plain TEST, because the fixture would load the module.
TEST(ClrCom, NothingHappensWithoutTheLoader)
{
  ASSERT_EQ(GetModuleHandleW(L"MsCorEE.dll"), nullptr);
  aur::ShutDownClrCom();
  EXPECT_EQ(GetModuleHandleW(L"MsCorEE.dll"), nullptr);
}
