/*
 * Compares what CVersionInfo reports with known version resources: the test program's own, that of
 * a module with strings in another block only, and paths that yield no resource. Both constructors
 * are covered, the one taking a path and the default one that follows aur::SetVersionModule. The
 * module set there is state shared by the whole process, so the test that changes it also puts it
 * back for the tests that run after it.
 */
#include "framework/version_info.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

std::wstring ProgramPath()
{
  wchar_t path[4096] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  // The returned length leaves out the terminator, so the zeros filling the rest of the array stay
  // out of the string.
  return std::wstring(path, length);
}

// The resource-only module whose strings are in the German block only, beside the program.
std::wstring GermanOnlyModule()
{
  return std::filesystem::path(ProgramPath()).parent_path().wstring() + L"/framework_version_test.lang-xx.so";
}

void ExpectAllEmpty(const CVersionInfo &info)
{
  EXPECT_EQ(info.GetCompanyName(), L"");
  EXPECT_EQ(info.GetProductDescription(), L"");
  EXPECT_EQ(info.GetFileVersion(), L"");
  EXPECT_EQ(info.GetFileDescription(), L"");
  EXPECT_EQ(info.GetProductName(), L"");
  EXPECT_EQ(info.GetLegalCopyright(), L"");
  EXPECT_EQ(info.GetInternalName(), L"");
  EXPECT_EQ(info.GetOriginalFileName(), L"");
}

void ExpectProgramTexts(const CVersionInfo &info)
{
  EXPECT_EQ(info.GetCompanyName(), L"Aurik Test Works");
  EXPECT_EQ(info.GetProductDescription(), L"Framework test program");
  EXPECT_EQ(info.GetFileVersion(), L"1.0.0.0");
  EXPECT_EQ(info.GetFileDescription(), L"Framework string and version test");
  EXPECT_EQ(info.GetProductName(), L"Aurik Framework");
  EXPECT_EQ(info.GetLegalCopyright(), L"Copyright (C) 2020 Aurik");
  EXPECT_EQ(info.GetInternalName(), L"fwtest");
  EXPECT_EQ(info.GetOriginalFileName(), L"fwtest.exe");
}

} // namespace

TEST(VersionInfo, ProgramFieldByField)
{
  const CVersionInfo info;
  ExpectProgramTexts(info);
  EXPECT_EQ(info.GetPath(), ProgramPath());
}

TEST(VersionInfo, FromAPathLeavesThePathEmpty)
{
  const CVersionInfo info(ProgramPath());
  ExpectProgramTexts(info);
  EXPECT_EQ(info.GetPath(), L"");
}

TEST(VersionInfo, StringsInAnotherBlockAreNotRead)
{
  // Both assertions are needed because a missing file would give empty texts as well. With them
  // passed, the empty texts must come from the lookup of the block.
  ASSERT_TRUE(std::filesystem::exists(GermanOnlyModule()));
  // The file does have a version resource.
  DWORD handle = 0;
  ASSERT_GT(GetFileVersionInfoSizeW(GermanOnlyModule().c_str(), &handle), 0u);
  const CVersionInfo info(GermanOnlyModule());
  ExpectAllEmpty(info);
  EXPECT_EQ(info.GetPath(), L"");
}

TEST(VersionInfo, MissingFileOrNoResourceGivesEmptyTexts)
{
  const CVersionInfo missing(L"/nonexistent/folder/program");
  ExpectAllEmpty(missing);
  // An existing file that is no module, as opposed to the path above, which does not exist.
  const CVersionInfo notAModule(L"/etc/hostname");
  ExpectAllEmpty(notAModule);
}

TEST(VersionInfo, DefaultReadsTheVersionModule)
{
  HMODULE module = LoadLibraryExW(GermanOnlyModule().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  aur::SetVersionModule(module);
  EXPECT_EQ(aur::GetVersionModule(), module);
  {
    // Texts are read at construction, so the object has to be created while the module is set.
    const CVersionInfo info;
    ExpectAllEmpty(info);
    EXPECT_EQ(info.GetPath(), GermanOnlyModule());
  }
  // Reset before the module is freed, so that a default CVersionInfo never asks for the path of an
  // unloaded handle. The program's own version read below shows that null selects the program
  // again.
  aur::SetVersionModule(nullptr);
  FreeLibrary(module);
  const CVersionInfo program;
  EXPECT_EQ(program.GetFileVersion(), L"1.0.0.0");
}
