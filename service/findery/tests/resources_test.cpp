// What the built findery program carries for its adapter bridge, read from the program file
// as a data file: the firmware image it flashes and the texts it logs while checking.
#include "windows.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

// Widens byte by byte, which is right only for ASCII paths.
std::wstring Wide(const std::string &text)
{
  return std::wstring(text.begin(), text.end());
}

class FinderyResources : public testing::Test
{
protected:
  // Loading as a data file maps the program without running any of its code; the handle serves for
  // reading resources.
  void SetUp() override
  {
    m_module = LoadLibraryExW(Wide(FINDERY_PATH).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_module) << "error " << GetLastError();
  }
  // Runs even when the assertion in SetUp has failed, so m_module may still be null.
  void TearDown() override
  {
    if (m_module)
      FreeLibrary(m_module);
  }

  HMODULE m_module{nullptr};
};

TEST_F(FinderyResources, TheProgramCarriesTheFirmwareImage)
{
  HRSRC found = FindResourceW(m_module, L"hesk.mot", L"FIRMWARE");
  ASSERT_NE(nullptr, found);
  HGLOBAL loaded = LoadResource(m_module, found);
  ASSERT_NE(nullptr, loaded);
  const auto *bytes = static_cast<const char *>(LockResource(loaded));
  const std::string carried(bytes, SizeofResource(m_module, found));
  std::ifstream file(IMAGE_PATH, std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(image, carried);
  // rfind limited to position 0 tests for a prefix: the image must begin with an S0 record, the
  // header of a Motorola S-record file.
  EXPECT_EQ(0u, carried.rfind("S0", 0));
}

TEST_F(FinderyResources, TheProgramCarriesTheFirmwareCheckTexts)
{
  const struct
  {
    UINT id;
    const wchar_t *text;
  } cases[] = {
      {1959, L"Detected Hesk #{0} with firmware version {1}.{2:02}"},
      {1960, L"Upgrading firmware of Hesk #{0} to {1}"},
  };
  for (const auto &c : cases) {
    WCHAR buffer[256] = {};
    const int length = LoadStringW(m_module, c.id, buffer, 256);
    // LoadStringW gives 0 for an id that is not there; the text then compares as empty, and the
    // failure names the id.
    EXPECT_EQ(std::wstring(c.text), std::wstring(buffer, length > 0 ? length : 0)) << c.id;
  }
}

} // namespace
