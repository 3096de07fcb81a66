/*
 * Checks the preference tree, the registry access below it and the actions that read, set and dump
 * its values. Nodes form a tree in which a node's key path is built from those of its parents, and
 * an action passed to Accept reaches each value below a group in name order. The registry tests
 * write values with the plain registry calls and read them through CPrefRegistry, or the other way
 * round, so neither side is checked against itself. The last test joins both: a whole-tree load
 * goes back to the defaults, then reads the machine's values and then the user's.
 */
#include "framework/pref_types.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// These are the scopes handed to the registry. The tests below also pass 3, which goes to the
// machine, and 0 and 4, which are refused.
constexpr int32_t kUser = 1;
constexpr int32_t kMachine = 2;

// root - Aurik ("Aurik") - BP ("Busprobe\1.0") - Gateway, CANBus, Bus\Speed, (default value)
struct Tree
{
  // The members are initialised before this body runs, so all nodes exist when they are linked.
  // From then on the raw pointers belong to their parents, and only the root has an owner here.
  Tree()
  {
    root->AddChild(aurik);
    aurik->AddChild(bp);
    bp->AddChild(gateway);
    bp->AddChild(bus);
    bp->AddChild(speed);
    bp->AddChild(unnamed);
    bp->AddChild(blob);
  }

  // This has to stay ahead of root, which is initialised from it; members are set up in the order
  // of their declaration.
  std::unique_ptr<CPref> owner = std::make_unique<CPref>("", L"");
  CPref *root = owner.get();
  CPref *aurik = new CPref("Aurik", L"Aurik");
  CPref *bp = new CPref("BP", L"Busprobe\\1.0");
  CStringPref *gateway = new CStringPref("Gateway", L"Gateway", L"");
  CIntegerPref *bus = new CIntegerPref("CANBus", L"CANBus", 0);
  // The part before the last backslash extends the key and the part after it names the value: key
  // Bus, value Speed.
  CIntegerPref *speed = new CIntegerPref("Speed", L"Bus\\Speed", 500);
  // Without a value name the node stands for the default value of its parent's key.
  CStringPref *unnamed = new CStringPref("Unnamed", nullptr, L"none");
  CBinaryPref *blob = new CBinaryPref("Window", L"Window");
};

TEST(Pref, KeyPathsAndValueNames)
{
  Tree tree;
  struct Case
  {
    CPref *node;
    const wchar_t *keyPath;
    const wchar_t *valueName;
  };
  // The root gives "SOFTWARE\" and each level adds a backslash before its own part, which doubles
  // the one after SOFTWARE. Stored values are looked up under this path, so the doubling is part
  // of the expected text.
  const Case cases[] = {
      {tree.root, L"SOFTWARE\\", L""},
      {tree.aurik, L"SOFTWARE\\\\Aurik", L""},
      {tree.bp, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0", L""},
      {tree.gateway, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0", L"Gateway"},
      {tree.speed, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0\\Bus", L"Speed"},
      {tree.unnamed, L"SOFTWARE\\\\Aurik\\Busprobe\\1.0", L""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.node->KeyPath(), c.keyPath) << c.node->GetName();
    EXPECT_EQ(c.node->ValueName(), c.valueName) << c.node->GetName();
  }
  // A lone node has no parent to start from.
  CIntegerPref lone("Lone", L"Key\\Value", 0);
  // With no parent the key follows SOFTWARE directly, and nothing is doubled.
  EXPECT_EQ(lone.KeyPath(), L"SOFTWARE\\Key");
}

TEST(Pref, DottedNamesAreResolvedPartByPart)
{
  Tree tree;
  struct Case
  {
    const char *name;
    CPref *expected;
  };
  // The parts are node names, not registry keys: it is BP, not Busprobe\1.0. Letter case counts.
  // One closing dot is tolerated, while a leading or doubled dot makes an empty part that matches
  // nothing.
  const Case cases[] = {
      {"Aurik.BP.Gateway", tree.gateway},
      {"Aurik.BP.Gateway.", tree.gateway},
      {"Aurik.BP", tree.bp},
      {"Aurik", tree.aurik},
      {"aurik.bp.gateway", nullptr},
      {".Aurik.BP.Gateway", nullptr},
      {"Aurik..BP", nullptr},
      {"Aurik.BP.Gateway..", nullptr},
      {"", nullptr},
      {"Aurik.BP.Missing", nullptr},
      {"Aurik.BP.Gateway.More", nullptr},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tree.root->Find(c.name), c.expected) << c.name;
}

TEST(Pref, ChildrenBelongToOneGroup)
{
  Tree tree;
  CPref other("Other", L"Other");
  // The node already has a parent, so the call changes nothing. Two parents would both claim to
  // own it.
  other.AddChild(tree.gateway);
  EXPECT_EQ(tree.gateway->GetParent(), tree.bp);
  EXPECT_EQ(other.Find("Gateway"), nullptr);
  other.AddChild(nullptr);
  // Neither null nor the group itself may become a child; a group inside itself would make a walk
  // through the tree endless.
  other.AddChild(&other);

  auto twin = std::make_unique<CIntegerPref>("Gateway", L"Twin", 1);
  // A second child named Gateway is refused. It stays with its unique_ptr, and the name still
  // finds the first one.
  tree.bp->AddChild(twin.get());
  EXPECT_EQ(twin->GetParent(), nullptr);
  EXPECT_EQ(tree.root->Find("Aurik.BP.Gateway"), tree.gateway);

  // Removing from a group that is not the parent has no effect.
  other.RemoveChild(tree.gateway);
  EXPECT_EQ(tree.gateway->GetParent(), tree.bp);
  tree.bp->RemoveChild(tree.gateway);
  EXPECT_EQ(tree.gateway->GetParent(), nullptr);
  EXPECT_EQ(tree.root->Find("Aurik.BP.Gateway"), nullptr);
  // After removal the tree no longer owns the node, so the test takes it over to have it deleted.
  std::unique_ptr<CPref> removed(tree.gateway);
}

// Values written straight into the store, as another program or an older version left them.
class PrefRegistryTest : public testing::Test
{
protected:
  // Goes past CPrefRegistry, so a test can store types and sizes that it would not write itself.
  // An ASSERT in here ends only this helper; the test goes on.
  void Put(HKEY hive, const wchar_t *key, const wchar_t *name, DWORD type, const void *data, size_t size)
  {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE *>(data), DWORD(size)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
  }
  void PutText(HKEY hive, const wchar_t *name, DWORD type, const std::wstring &text)
  {
    // The stored size is in bytes and includes the closing NUL, as is usual for registry texts.
    Put(hive, kKey, name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  bool Exists(HKEY hive, const wchar_t *name, DWORD *type = nullptr, DWORD *size = nullptr)
  {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(hive, kKey, 0, KEY_READ, &handle) != ERROR_SUCCESS)
      return false;
    // With no buffer for the data the query reports only type and size, which is all the tests
    // need.
    const bool found = RegQueryValueExW(handle, name, nullptr, type, nullptr, size) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return found;
  }

  // Values are put under this key and read through path. The two meet only if the doubled
  // separator counts as one.
  static constexpr const wchar_t *kKey = L"SOFTWARE\\Aurik\\Tests";
  // As the tree builds them: with the doubled separator after SOFTWARE.
  const tstring path = L"SOFTWARE\\\\Aurik\\Tests";
  CPrefRegistry registry;
};

TEST_F(PrefRegistryTest, TextsShortAndLong)
{
  // With their NUL the texts take 201, 261 and 301 characters, so they lie on both sides of 260
  // and one is just past it.
  const std::wstring t200(200, L'a');
  const std::wstring t260(260, L'b');
  const std::wstring t300(300, L'c');
  PutText(HKEY_CURRENT_USER, L"T200", REG_SZ, t200);
  PutText(HKEY_CURRENT_USER, L"T260", REG_SZ, t260);
  PutText(HKEY_CURRENT_USER, L"T300", REG_SZ, t300);
  // Variables in stored texts are returned as written; expanding is done for defaults, not here.
  PutText(HKEY_CURRENT_USER, L"Expand", REG_EXPAND_SZ, L"%APPDATA%\\Aurik");
  PutText(HKEY_CURRENT_USER, L"LongExpand", REG_EXPAND_SZ, L"%APPDATA%\\" + t300);
  PutText(HKEY_CURRENT_USER, L"Empty", REG_SZ, L"");
  struct Case
  {
    const wchar_t *name;
    std::wstring expected;
  };
  const Case cases[] = {{L"T200", t200},
                        {L"T260", t260},
                        {L"T300", t300},
                        {L"Expand", L"%APPDATA%\\Aurik"},
                        {L"LongExpand", L"%APPDATA%\\" + t300},
                        {L"Empty", L""}};
  for (const Case &c : cases) {
    // A starting text that differs from every expected one shows that the read really replaced it.
    tstring text = L"unchanged";
    EXPECT_TRUE(registry.ReadString(kUser, path, c.name, text)) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST_F(PrefRegistryTest, TextsOfOtherTypesAndShapes)
{
  // A short value is taken as text whatever its type, up to its first NUL.
  const DWORD number = 0x2A;
  Put(HKEY_CURRENT_USER, kKey, L"Number", REG_DWORD, &number, sizeof number);
  tstring text;
  EXPECT_TRUE(registry.ReadString(kUser, path, L"Number", text));
  EXPECT_EQ(text, L"*");

  // A long one only as a text type ending in a NUL, with a whole number of characters.
  std::vector<wchar_t> units(300, L'x');
  // With the NUL in place, LongBinary and LongMulti can fail only because of their type.
  units.push_back(L'\0');
  Put(HKEY_CURRENT_USER, kKey, L"LongBinary", REG_BINARY, units.data(), units.size() * sizeof(wchar_t));
  Put(HKEY_CURRENT_USER, kKey, L"LongMulti", REG_MULTI_SZ, units.data(), units.size() * sizeof(wchar_t));
  // One byte less leaves a size that is not a multiple of sizeof(wchar_t).
  Put(HKEY_CURRENT_USER, kKey, L"Ragged", REG_SZ, units.data(), units.size() * sizeof(wchar_t) - 1);
  for (const wchar_t *name : {L"LongBinary", L"LongMulti", L"Ragged", L"Missing"}) {
    tstring kept = L"unchanged";
    EXPECT_FALSE(registry.ReadString(kUser, path, name, kept)) << name;
    EXPECT_EQ(kept, L"unchanged") << name;
  }
  tstring kept = L"unchanged";
  EXPECT_FALSE(registry.ReadString(kUser, L"SOFTWARE\\Aurik\\NoSuchKey", L"T", kept));
  EXPECT_FALSE(registry.ReadString(0, path, L"Number", kept));
  EXPECT_FALSE(registry.ReadString(4, path, L"Number", kept));
  EXPECT_EQ(kept, L"unchanged");
}

TEST_F(PrefRegistryTest, NumbersAndBytesMustHaveTheirType)
{
  // The top bit is set, so a detour through a signed or narrower number would show.
  const DWORD number = 0xFFFFFFFE;
  const uint8_t four[4] = {1, 2, 3, 4};
  Put(HKEY_CURRENT_USER, kKey, L"Number", REG_DWORD, &number, sizeof number);
  // It has exactly the size of a DWORD but the wrong type, so the size alone must not decide.
  Put(HKEY_CURRENT_USER, kKey, L"Four", REG_BINARY, four, sizeof four);
  PutText(HKEY_CURRENT_USER, L"Text", REG_SZ, L"12");
  // 65536 bytes is the most that is read; one byte more is refused as a whole, not cut.
  const std::vector<uint8_t> most(65536, 0x5A);
  const std::vector<uint8_t> tooMany(65537, 0x5A);
  Put(HKEY_CURRENT_USER, kKey, L"Most", REG_BINARY, most.data(), most.size());
  Put(HKEY_CURRENT_USER, kKey, L"TooMany", REG_BINARY, tooMany.data(), tooMany.size());
  Put(HKEY_CURRENT_USER, kKey, L"NoBytes", REG_BINARY, nullptr, 0);

  uint32_t value = 7;
  EXPECT_TRUE(registry.ReadDWORD(kUser, path, L"Number", value));
  EXPECT_EQ(value, 0xFFFFFFFEu);
  value = 7;
  for (const wchar_t *name : {L"Four", L"Text", L"Most"})
    EXPECT_FALSE(registry.ReadDWORD(kUser, path, name, value)) << name;
  EXPECT_EQ(value, 7u);

  std::vector<uint8_t> bytes{9};
  EXPECT_TRUE(registry.ReadBinary(kUser, path, L"Four", bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>(four, four + 4));
  EXPECT_TRUE(registry.ReadBinary(kUser, path, L"Most", bytes));
  EXPECT_EQ(bytes, most);
  // A value without bytes is a valid reading and empties the vector.
  EXPECT_TRUE(registry.ReadBinary(kUser, path, L"NoBytes", bytes));
  EXPECT_TRUE(bytes.empty());
  bytes = {9};
  for (const wchar_t *name : {L"TooMany", L"Number", L"Text"})
    EXPECT_FALSE(registry.ReadBinary(kUser, path, name, bytes)) << name;
  // A failed read leaves the caller's bytes as they were.
  EXPECT_EQ(bytes, std::vector<uint8_t>{9});
}

TEST_F(PrefRegistryTest, WritesCreateTheKeysAndStoreTheirTypes)
{
  // The text is stored only up to its first NUL: three letters and the terminator, which makes the
  // 4 characters checked below.
  EXPECT_TRUE(registry.WriteString(kUser, path, L"Text", tstring(L"abc\0def", 7)));
  DWORD type = 0, size = 0;
  ASSERT_TRUE(Exists(HKEY_CURRENT_USER, L"Text", &type, &size));
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  EXPECT_TRUE(registry.WriteDWORD(kUser, path, L"Number", 5));
  ASSERT_TRUE(Exists(HKEY_CURRENT_USER, L"Number", &type, &size));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_TRUE(registry.WriteBinary(kUser, path, L"Empty", {}));
  ASSERT_TRUE(Exists(HKEY_CURRENT_USER, L"Empty", &type, &size));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(size, 0u);

  // Scope 3 is the machine's.
  EXPECT_TRUE(registry.WriteDWORD(3, path, L"Machine", 1));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, L"Machine"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, L"Machine"));
  EXPECT_FALSE(registry.WriteDWORD(0, path, L"Nowhere", 1));

  EXPECT_TRUE(registry.DeleteValue(kUser, path, L"Number"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, L"Number"));
  // The value is already gone, and deleting nothing gives false.
  EXPECT_FALSE(registry.DeleteValue(kUser, path, L"Number"));
  EXPECT_FALSE(registry.DeleteValue(kUser, L"SOFTWARE\\Aurik\\NoSuchKey", L"Number"));
  // The machine scope finds the value written with scope 3, and deleting it leaves nothing behind
  // for other tests.
  EXPECT_TRUE(registry.DeleteValue(kMachine, path, L"Machine"));
}

TEST(PrefValues, NumbersReadFromTexts)
{
  struct Case
  {
    const wchar_t *text;
    int32_t number;
  };
  // Blanks and tabs before the number are skipped, one sign is allowed directly before the digits,
  // and reading stops at the first other character. A number outside 32 bits gives 0 and is not
  // pulled to the nearest limit.
  const Case cases[] = {{L"42", 42},
                        {L"  -12a", -12},
                        {L"+7", 7},
                        {L"abc", 0},
                        {L"99999999999", 0},
                        {L"-2147483648", INT32_MIN},
                        {L"2147483647", INT32_MAX},
                        {L"2147483648", 0},
                        {L"", 0},
                        {L"- 5", 0},
                        {L"\t9", 9}};
  for (const Case &c : cases) {
    // It starts at -1, so an expected 0 has to come from the action.
    CIntegerPref number("N", L"N", -1);
    CSetValueAction set{tstring(c.text)};
    number.Accept(set);
    EXPECT_EQ(number.GetValue(), c.number) << c.text;

    // A getter keeps its number when the text has none.
    CStringPref text("S", L"S", nullptr);
    text.SetValue(c.text);
    CGetValueAction get;
    text.Accept(get);
    int32_t read = 0;
    get.GetInt(read);
    EXPECT_EQ(read, c.number) << c.text;
  }
}

// An action made from one kind of value is applied to all three kinds of node. Numbers and texts
// convert into each other, while bytes go only to a binary node.
TEST(PrefValues, EachKindReadAndSetThroughTheOthersForms)
{
  CIntegerPref number("N", L"N", 5);
  CStringPref text("S", L"S", L"default");
  CBinaryPref bytes("B", L"B");
  const uint8_t data[] = {1, 2, 3};

  CGetValueAction get;
  number.SetValue(-4);
  number.Accept(get);
  tstring asText;
  get.GetString(asText);
  EXPECT_EQ(asText, L"-4");

  CSetValueAction setNumber(42);
  text.Accept(setNumber);
  EXPECT_EQ(text.GetValue(), L"42");
  bytes.SetValue(data, 3);
  // A number has no form as bytes, so the three bytes set just before are dropped.
  bytes.Accept(setNumber);
  EXPECT_TRUE(bytes.GetValue().empty());

  CSetValueAction setBytes(data, 3);
  // In the other direction bytes carry neither number nor text, and both nodes lose what they
  // held.
  number.Accept(setBytes);
  EXPECT_EQ(number.GetValue(), 0);
  text.Accept(setBytes);
  EXPECT_EQ(text.GetValue(), L"");
  bytes.Accept(setBytes);
  EXPECT_EQ(bytes.GetValue(), std::vector<uint8_t>(data, data + 3));

  CGetValueAction getBytes;
  bytes.Accept(getBytes);
  uint8_t buffer[8] = {};
  // The result is the number of bytes copied, at most the size given and at most what is stored:
  // 0, 2 and then 3 of 8.
  EXPECT_EQ(getBytes.GetBinary(buffer, 0), 0u);
  EXPECT_EQ(getBytes.GetBinary(buffer, 2), 2u);
  EXPECT_EQ(buffer[1], 2);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(getBytes.GetBinary(buffer, sizeof buffer), 3u);

  // Defaults: a text default is expanded, an integer has no text default, a binary none at all.
  CGetDefaultValueAction defaults;
  number.Accept(defaults);
  text.Accept(defaults);
  bytes.Accept(defaults);
  int32_t defaultNumber = 0;
  tstring defaultText;
  defaults.GetInt(defaultNumber);
  defaults.GetString(defaultText);
  EXPECT_EQ(defaultNumber, 5);
  EXPECT_EQ(defaultText, L"default");
}

TEST(PrefValues, DefaultTextsNameEnvironmentVariables)
{
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_PREF_TEST_FOLDER", L"/srv/aurik"));
  CStringPref folder("F", L"F", L"%AUR_PREF_TEST_FOLDER%/dumps");
  folder.SetValue(L"old");
  // Reset puts the expanded default in place of "old", not the text with the variable name.
  folder.Reset();
  EXPECT_EQ(folder.GetValue(), L"/srv/aurik/dumps");

  CGetDefaultValueAction defaults;
  folder.Accept(defaults);
  tstring text;
  defaults.GetString(text);
  EXPECT_EQ(text, L"/srv/aurik/dumps");

  // An expansion longer than 4096 characters keeps the value, and the default is read as it
  // stands.
  const std::wstring huge(5000, L'h');
  ASSERT_TRUE(SetEnvironmentVariableW(L"AUR_PREF_TEST_HUGE", huge.c_str()));
  CStringPref big("H", L"H", L"%AUR_PREF_TEST_HUGE%");
  big.SetValue(L"kept");
  big.Reset();
  EXPECT_EQ(big.GetValue(), L"kept");
  CGetDefaultValueAction bigDefault;
  big.Accept(bigDefault);
  bigDefault.GetString(text);
  EXPECT_EQ(text, L"%AUR_PREF_TEST_HUGE%");

  CStringPref none("X", L"X", nullptr);
  none.SetValue(L"kept");
  // With no default there is nothing to go back to, so the value stays.
  none.Reset();
  EXPECT_EQ(none.GetValue(), L"kept");
  CGetDefaultValueAction noDefault;
  none.Accept(noDefault);
  // text still holds the default read before, so the getter has to write even when it found none.
  noDefault.GetString(text);
  EXPECT_EQ(text, L"");
}

TEST(PrefValues, AGroupIsVisitedValueByValueInNameOrder)
{
  Tree tree;
  // Gateway was added before CANBus, yet the visit goes by name. Each text reading replaces the
  // one before it, which makes the last one visible here.
  tree.gateway->SetValue(L"gw1");
  tree.unnamed->SetValue(L"last");
  CGetValueAction get;
  tree.bp->Accept(get);
  tstring text;
  get.GetString(text);
  // CANBus, Gateway, Speed, Unnamed, Window: the last text reading is Unnamed's.
  EXPECT_EQ(text, L"last");

  // One action sets the whole group: the integers take 7, the text takes "7" and the binary value
  // is emptied.
  CSetValueAction set(7);
  tree.bp->Accept(set);
  EXPECT_EQ(tree.bus->GetValue(), 7);
  EXPECT_EQ(tree.speed->GetValue(), 7);
  EXPECT_EQ(tree.gateway->GetValue(), L"7");
  EXPECT_TRUE(tree.blob->GetValue().empty());
}

TEST(PrefDump, OneLinePerValueWithItsDefault)
{
  Tree tree;
  // The test runner has to set AUR_TEST_SCRATCH, as a path cannot be made from a null pointer.
  const std::filesystem::path file = std::filesystem::path(getenv("AUR_TEST_SCRATCH")) / "dump.txt";
  {
    // An earlier file is already there, so a dump that appended to it would fail the comparison.
    std::ofstream stale(file);
    stale << "stale content that is longer than the dump\n";
  }
  {
    // The braces end the life of the dump before the file is read, so all of it has been written
    // by then.
    CDump dump(file.string());
    tree.root->Accept(dump);
  }
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A line holds node name, key path with value name, and the default, not the current value.
  // Lines end in CR LF, which the binary mode above preserves. Window has no line, since a binary
  // value has no default.
  EXPECT_EQ(content, "CANBus, SOFTWARE\\\\Aurik\\Busprobe\\1.0\\CANBus, 0\r\n"
                     "Gateway, SOFTWARE\\\\Aurik\\Busprobe\\1.0\\Gateway, \r\n"
                     "Speed, SOFTWARE\\\\Aurik\\Busprobe\\1.0\\Bus\\Speed, 500\r\n"
                     "Unnamed, SOFTWARE\\\\Aurik\\Busprobe\\1.0\\, none\r\n");

  // A file that cannot be made: nothing is written, nothing fails.
  CDump nowhere((file / "not-a-folder" / "dump.txt").string());
  tree.root->Accept(nowhere);
}

TEST_F(PrefRegistryTest, WholeTreeLoadResetsThenReadsMachineThenUser)
{
  Tree tree;
  CPrefRegistry registry;
  const tstring bp = tree.bp->KeyPath();
  // Gateway is stored for the machine only and CANBus for both scopes. The user's is read second,
  // so 2 replaces 1.
  ASSERT_TRUE(registry.WriteString(kMachine, bp, L"Gateway", L"machine-gw"));
  ASSERT_TRUE(registry.WriteDWORD(kMachine, bp, L"CANBus", 1));
  ASSERT_TRUE(registry.WriteDWORD(kUser, bp, L"CANBus", 2));
  // Nothing is stored for this one, so the load takes it back to its default and the unsaved text
  // is lost.
  tree.unnamed->SetValue(L"unsaved");
  const uint8_t bytes[] = {4, 5};
  tree.blob->SetValue(bytes, 2);
  tree.root->LoadTree(registry);
  EXPECT_EQ(tree.gateway->GetValue(), L"machine-gw");
  EXPECT_EQ(tree.bus->GetValue(), 2);
  EXPECT_EQ(tree.speed->GetValue(), 500);
  EXPECT_EQ(tree.unnamed->GetValue(), L"none");
  // No default to go back to, and nothing stored.
  EXPECT_EQ(tree.blob->GetValue(), std::vector<uint8_t>(bytes, bytes + 2));

  // Deleting keeps the value in memory until the next whole-tree load.
  tree.gateway->SetValue(L"user-gw");
  // Saving for the user leaves the machine's entry in place underneath, which is why machine-gw
  // returns once the user's value is deleted.
  ASSERT_TRUE(tree.gateway->Save(registry, kUser));
  tree.root->LoadTree(registry);
  EXPECT_EQ(tree.gateway->GetValue(), L"user-gw");
  ASSERT_TRUE(tree.gateway->Delete(registry, kUser));
  EXPECT_EQ(tree.gateway->GetValue(), L"user-gw");
  tree.root->LoadTree(registry);
  EXPECT_EQ(tree.gateway->GetValue(), L"machine-gw");
  // A group has no value of its own, so there is nothing to save or delete.
  EXPECT_FALSE(tree.bp->Save(registry, kUser));
  EXPECT_FALSE(tree.bp->Delete(registry, kUser));
}

} // namespace
