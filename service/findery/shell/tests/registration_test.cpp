// The command-line switches and what registration leaves in the registry store.
#include "platform/testing/registry_text.h"
#include "service/findery/shell/command_line.h"
#include "service/findery/shell/registration.h"

#include <gtest/gtest.h>

namespace {

using aur::testing::RegistryText;
using findery::Switch;

// The switch has to match a whole word: "-RegServerX" is none, and "-RegServerPerUser" is not
// taken for "-RegServer". The dash or slash need not start a word, as "x/Service" shows. With two
// switches, "-Service" gives way to a later "-RegServer", whereas "-UnregServer" does not.
TEST(FinderySwitches, WordsAfterADashOrSlashInAnyCaseWholeWordsOnly)
{
  struct Case
  {
    const wchar_t *line;
    Switch expected;
  };
  const Case cases[] = {
      {L"", Switch::None},
      {L"/RegServer", Switch::RegServer},
      {L"-regserver and more", Switch::RegServer},
      {L"-REGSERVER\tmore", Switch::RegServer},
      {L"-RegServerX", Switch::None},
      {L"-RegServerPerUser", Switch::RegServerPerUser},
      {L"/unregserverperuser", Switch::UnregServerPerUser},
      {L"-UnregServer", Switch::UnregServer},
      {L"-Service -RegServer", Switch::RegServer},
      {L"-UnregServer -RegServer", Switch::UnregServer},
      {L"-service", Switch::Service},
      {L"x/Service", Switch::Service},
      {L"RegServer", Switch::None},
      {L"-Embedding", Switch::None},
      {L"--foreground", Switch::None},
  };
  // A failing case is named by the length of its line, for example 19 for "-regserver and more".
  for (const Case &c : cases)
    EXPECT_EQ(findery::ParseSwitch(c.line), c.expected) << std::wstring(c.line).size();
}

// Both paths are relative to the classes root, so they serve for HKEY_CLASSES_ROOT and, with
// "Software\\Classes\\" in front, for a single hive.
const std::wstring kAppId = std::wstring(L"AppID\\") + findery::kAppIdText;
const std::wstring kClsid = std::wstring(L"CLSID\\") + findery::kClsidText;

class RegistrationTest : public testing::Test
{
protected:
  // HKEY_CLASSES_ROOT shows both hives merged, so a leftover in either would show up in the
  // checks. The results are ignored since the key may not exist. Run this only on a registry store
  // whose classes may be deleted.
  void SetUp() override
  {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      RegDeleteTreeW(hive, L"Software\\Classes");
  }
};

// Follows one registration through its life: absent, registered as a service, registered again as
// a plain server from another path, and removed. ReadRole tells "not registered" by its error code
// and the role by its out parameter.
TEST_F(RegistrationTest, TheServiceSwitchMarksTheAppIdAndRegServerTakesTheMarkBack)
{
  bool isService = true;
  EXPECT_EQ(findery::ReadRole(isService), ERROR_FILE_NOT_FOUND) << "not registered";
  ASSERT_EQ(findery::RegisterServer(false, L"/opt/findery", true), S_OK);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppId, nullptr), L"Findery Service");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppId, L"LocalService"), L"Findery Service");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"AppID\\findery", L"AppID"), findery::kAppIdText);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid, nullptr), L"AurDiscoveryService Class");
  // The path is stored in quotes, so that one with spaces still reads as a single program name.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid + L"\\LocalServer32", nullptr), L"\"/opt/findery\"");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid + L"\\LocalServer32", L"ThreadingModel"), L"Apartment");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid + L"\\TypeLib", nullptr), findery::kLibIdText);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid, L"AppID"), L"<no value>")
      << "activation never starts the service";
  ASSERT_EQ(findery::ReadRole(isService), ERROR_SUCCESS);
  EXPECT_TRUE(isService);

  // Registering over an existing entry replaces the path and also deletes the LocalService value.
  // If that value stayed behind, ReadRole would still report a service.
  ASSERT_EQ(findery::RegisterServer(false, L"/usr/bin/findery", false), S_OK);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppId, L"LocalService"), L"<no value>");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid + L"\\LocalServer32", nullptr), L"\"/usr/bin/findery\"");
  ASSERT_EQ(findery::ReadRole(isService), ERROR_SUCCESS);
  EXPECT_FALSE(isService);

  // Both the class key and the AppID key have to go with all that is below them.
  ASSERT_EQ(findery::UnregisterServer(false), S_OK);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kClsid, nullptr), L"<no key>");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kAppId, nullptr), L"<no key>");
  EXPECT_EQ(findery::UnregisterServer(false), S_OK) << "unregistering twice is no error";
}

// The entry must be in the user's hive and absent from the machine's, yet ReadRole finds it too.
// Removal is asked for with the same per-user flag as registration.
TEST_F(RegistrationTest, PerUserRegistrationStaysInTheUsersClasses)
{
  ASSERT_EQ(findery::RegisterServer(true, L"/home/u/findery", false), S_OK);
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\" + kClsid + L"\\LocalServer32", nullptr),
            L"\"/home/u/findery\"");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + kClsid, nullptr), L"<no key>");
  // Starts as true, so the false expected below must have been written by ReadRole.
  bool isService = true;
  EXPECT_EQ(findery::ReadRole(isService), ERROR_SUCCESS);
  EXPECT_FALSE(isService);
  ASSERT_EQ(findery::UnregisterServer(true), S_OK);
  EXPECT_EQ(findery::ReadRole(isService), ERROR_FILE_NOT_FOUND);
}

// One round for the machine and one for the user. Each has to leave nothing behind, because the
// checks for a missing key read the merged view and would find leftovers of the other round.
TEST_F(RegistrationTest, TheTypeLibraryIsRegisteredFromTheModuleAndUnregisteredOnce)
{
  // A module without the library registers nothing.
  EXPECT_EQ(findery::RegisterTypeLibrary(false, L"/nonexistent/findery"), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"TypeLib\\{2617BE34-20BF-4F32-8581-BF1ED75C1C27}", nullptr),
            L"<no key>");
  const std::string file = FINDERY_TLB;
  const std::wstring path(file.begin(), file.end());
  for (bool perUser : {false, true}) {
    ASSERT_EQ(findery::RegisterTypeLibrary(perUser, path), S_OK);
    // The stored path sits below the version 1.5, the language 0 and the platform name, in the
    // hive chosen by the flag.
    EXPECT_EQ(
        RegistryText(perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                     L"Software\\Classes\\TypeLib\\{2617BE34-20BF-4F32-8581-BF1ED75C1C27}\\1.5\\0\\linux64",
                     nullptr),
        path);
    // Registering the library also enters its interfaces, and the checks below expect them to go
    // together with it.
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"Interface\\{163D068E-5CD0-4678-AE12-3FBD80EAF7A3}", nullptr),
              L"IAurDiscoveryServiceAnnounce");
    ASSERT_EQ(findery::UnregisterTypeLibrary(perUser), S_OK);
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"TypeLib\\{2617BE34-20BF-4F32-8581-BF1ED75C1C27}", nullptr),
              L"<no key>");
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, L"Interface\\{163D068E-5CD0-4678-AE12-3FBD80EAF7A3}", nullptr),
              L"<no key>");
    EXPECT_EQ(findery::UnregisterTypeLibrary(perUser), S_OK) << "unregistering twice is no error";
  }
}

} // namespace
