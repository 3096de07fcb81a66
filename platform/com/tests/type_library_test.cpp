// Type libraries in their binary form: what the type infos describe, registration and its
// keys, loading the registered library, late binding through a type info and by-reference out
// parameters, and damaged files.
#include "platform/testing/registry_text.h"
#include "remote_sample_object.h"

#include <combaseapi.h>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <oleauto.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

using aur::testing::RegistryKeyExists;
using aur::testing::RegistryText;

// Checks a type library from its file through to calls made with its descriptions. The fixture
// loads the library unregistered for each test and afterwards removes both the machine and the
// per-user registration, so that tests can rely on starting with none. Tests then compare type
// infos with the sample interfaces, register the library and read the keys back, or call a sample
// object through its type info. The last part writes altered copies of the library file to a
// scratch folder and loads them, walking whatever is accepted. Two small owners free the strings
// and interface pointers received through out parameters.
const std::wstring kLibraryFile = L"" TLB_PATH;
const std::wstring kProgramFile = L"" SAMPLE_SERVER_PATH;
constexpr const wchar_t *kLibKey = L"TypeLib\\{0B9E3F1C-54A2-4C7D-8E61-3D2F7A9B5C10}";
// This is the key of IRemoteSample2, one of the interfaces in the library. It is looked up under
// HKEY_CLASSES_ROOT, which shows machine and per-user classes together.
constexpr const wchar_t *kInterfaceKey = L"Interface\\{9A4F0B26-7C13-4E58-B2D9-1E6A3C8F5074}";

// Cuts before the last slash, so "/a/b.tlb" gives "/a". Without a slash rfind returns npos and the
// whole path comes back.
std::wstring Folder(const std::wstring &path)
{
  return path.substr(0, path.rfind(L'/'));
}

// Owns one BSTR and frees it at scope end. Out() hands over the bare address without freeing what
// is held, so fill an instance once. The BSTR conversion only lends the string, and callers must
// not free it.
class CBstr
{
public:
  CBstr() = default;
  explicit CBstr(const wchar_t *text) : m_text(SysAllocString(text)) {}
  ~CBstr() { SysFreeString(m_text); }
  BSTR *Out() { return &m_text; }
  operator BSTR() const { return m_text; }
  // A null string turns into visible text, so a comparison fails with a readable message instead
  // of reading through null.
  std::wstring Str() const { return m_text ? m_text : L"<null>"; }

private:
  BSTR m_text = nullptr;
};

// Holds one interface reference and releases it at scope end. Out() does not release an earlier
// pointer, so use a new instance for each call that may succeed. Get() lends the pointer without
// adding a reference.
template <class T> class CRef
{
public:
  CRef() = default;
  ~CRef()
  {
    if (m_p)
      m_p->Release();
  }
  T **Out() { return &m_p; }
  T *operator->() const { return m_p; }
  T *Get() const { return m_p; }

private:
  T *m_p = nullptr;
};

class TypeLibraryTest : public testing::Test
{
protected:
  void SetUp() override
  {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // REGKIND_NONE loads without writing to the registry, which leaves registration to the tests
    // that are about it.
    ASSERT_EQ(LoadTypeLibEx(kLibraryFile.c_str(), REGKIND_NONE, lib.Out()), S_OK);
  }
  void TearDown() override
  {
    // The results are ignored on purpose of order: a test may have registered for the machine, for
    // the user or not at all, and removing an absent registration reports an error.
    UnRegisterTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64);
    UnRegisterTypeLibForUser(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64);
    CoUninitialize();
  }
  // Passes the reference on to the caller, who must release it. A failed lookup is recorded as a
  // test failure and yields null.
  ITypeInfo *Type(REFGUID guid)
  {
    ITypeInfo *info = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(guid, &info), S_OK);
    return info;
  }
  // Walks the descriptors by index and compares their documented names, case included. Returns
  // null when no name matches, so callers assert before they read the descriptor.
  static const FUNCDESC *Function(ITypeInfo *info, const wchar_t *name)
  {
    TYPEATTR *attr = nullptr;
    info->GetTypeAttr(&attr);
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC *desc = nullptr;
      info->GetFuncDesc(i, &desc);
      CBstr found;
      info->GetDocumentation(desc->memid, found.Out(), nullptr, nullptr, nullptr);
      if (found.Str() == name)
        return desc;
    }
    return nullptr;
  }
  CRef<ITypeLib> lib;
};

TEST_F(TypeLibraryTest, TheLibraryAndItsTypeInfosAreTheDescriptions)
{
  TLIBATTR *attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, LIBID_AurRemoteSampleLib);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->lcid, 0u);
  lib->ReleaseTLibAttr(attr);
  CBstr name, help;
  ASSERT_EQ(lib->GetDocumentation(-1, name.Out(), help.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(name.Str(), L"AurRemoteSampleLib");
  EXPECT_EQ(help.Str(), L"Remote sample library");

  // The record, then both interfaces, in the description's order.
  ASSERT_EQ(lib->GetTypeInfoCount(), 3u);
  const TYPEKIND kinds[] = {TKIND_RECORD, TKIND_DISPATCH, TKIND_DISPATCH};
  const wchar_t *names[] = {L"SampleRecord", L"IRemoteSample", L"IRemoteSample2"};
  for (UINT i = 0; i < 3; ++i) {
    TYPEKIND kind = TKIND_MAX;
    EXPECT_EQ(lib->GetTypeInfoType(i, &kind), S_OK);
    EXPECT_EQ(kind, kinds[i]);
    CBstr typeName;
    lib->GetDocumentation(static_cast<INT>(i), typeName.Out(), nullptr, nullptr, nullptr);
    EXPECT_EQ(typeName.Str(), names[i]);
  }
  // Starts as a non-null marker, so the null check after the failed lookups shows that they write
  // the out pointer rather than leave it alone.
  ITypeInfo *none = reinterpret_cast<ITypeInfo *>(1);
  EXPECT_EQ(lib->GetTypeInfo(3, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IUnknown, &none), TYPE_E_ELEMENTNOTFOUND);
  EXPECT_EQ(none, nullptr);
  BOOL isName = FALSE;
  // The library spells the name "Halve". Finding "halve" shows that the lookup ignores case.
  EXPECT_EQ(lib->IsName(const_cast<LPOLESTR>(L"halve"), 0, &isName), S_OK);
  EXPECT_TRUE(isName);
  EXPECT_EQ(lib->IsName(const_cast<LPOLESTR>(L"Triple"), 0, &isName), S_OK);
  EXPECT_FALSE(isName);

  // The record's fields at their packed offsets.
  ITypeInfo *record = nullptr;
  ASSERT_EQ(lib->GetTypeInfo(0, &record), S_OK);
  TYPEATTR *recordAttr = nullptr;
  record->GetTypeAttr(&recordAttr);
  EXPECT_EQ(recordAttr->cbSizeInstance, 12u);
  ASSERT_EQ(recordAttr->cVars, 3);
  // The fields lie without padding: the first takes bytes 0 and 1, the array of six bytes takes 2
  // to 7, and the last starts at 8 and fills the instance up to 12.
  const ULONG offsets[] = {0, 2, 8};
  for (UINT i = 0; i < 3; ++i) {
    VARDESC *var = nullptr;
    ASSERT_EQ(record->GetVarDesc(i, &var), S_OK);
    EXPECT_EQ(var->varkind, VAR_PERINSTANCE);
    EXPECT_EQ(var->oInst, offsets[i]);
    record->ReleaseVarDesc(var);
  }
  VARDESC *bytes = nullptr;
  record->GetVarDesc(1, &bytes);
  ASSERT_EQ(bytes->elemdescVar.tdesc.vt, VT_CARRAY);
  EXPECT_EQ(bytes->elemdescVar.tdesc.lpadesc->rgbounds[0].cElements, 6u);
  EXPECT_EQ(bytes->elemdescVar.tdesc.lpadesc->tdescElem.vt, VT_UI1);
  record->ReleaseTypeAttr(recordAttr);
  record->Release();
}

TEST_F(TypeLibraryTest, ADualHasADispatchFaceWithItsBasesMembersAndAVtableFaceOfItsOwn)
{
  ITypeInfo *dispatch = Type(__uuidof(IRemoteSample2));
  ASSERT_NE(dispatch, nullptr);
  TYPEATTR *attr = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  // The dispatch face lists inherited members too: ten from IRemoteSample and four of its own. The
  // seven methods of IUnknown and IDispatch are not counted.
  EXPECT_EQ(attr->cFuncs, 10 + 4);
  EXPECT_EQ(attr->cImplTypes, 1);
  dispatch->ReleaseTypeAttr(attr);

  // The dispatch face: the retval is the result, the optional count keeps its default.
  const FUNCDESC *sum = Function(dispatch, L"Sum");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->funckind, FUNC_DISPATCH);
  // Seven parameters remain because the retval is not listed among them. It shows up as the
  // function's own type, VT_I4, in place of an HRESULT.
  EXPECT_EQ(sum->cParams, 7);
  EXPECT_EQ(sum->elemdescFunc.tdesc.vt, VT_I4);
  EXPECT_EQ(sum->lprgelemdescParam[6].tdesc.vt, VT_BOOL);
  EXPECT_EQ(sum->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  const FUNCDESC *count = Function(dispatch, L"Count");
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(count->cParams, 1);
  const PARAMDESC &optional = count->lprgelemdescParam[0].paramdesc;
  EXPECT_EQ(optional.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  // The default value lives behind this pointer, which is meaningful only with
  // PARAMFLAG_FHASDEFAULT set, hence the flag check first.
  ASSERT_NE(optional.pparamdescex, nullptr);
  EXPECT_EQ(optional.pparamdescex->varDefaultValue.vt, VT_I4);
  EXPECT_EQ(optional.pparamdescex->varDefaultValue.lVal, 7);
  const FUNCDESC *child = Function(dispatch, L"Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->invkind, INVOKE_PROPERTYGET);
  ASSERT_EQ(child->elemdescFunc.tdesc.vt, VT_PTR);
  EXPECT_EQ(child->elemdescFunc.tdesc.lptdesc->vt, VT_USERDEFINED);
  CRef<ITypeInfo> childType;
  // An HREFTYPE means something only to the type info that issued it, so dispatch itself has to
  // resolve the one found in its descriptor.
  ASSERT_EQ(dispatch->GetRefTypeInfo(child->elemdescFunc.tdesc.lptdesc->hreftype, childType.Out()), S_OK);
  TYPEATTR *childAttr = nullptr;
  childType->GetTypeAttr(&childAttr);
  EXPECT_EQ(childAttr->guid, __uuidof(IRemoteSample));
  childType->ReleaseTypeAttr(childAttr);

  // Names, names to ids, help strings.
  const FUNCDESC *halve = Function(dispatch, L"Halve");
  ASSERT_NE(halve, nullptr);
  // GetNames gives the member's name first and its parameters after it, so three of the four slots
  // are filled. Those strings belong to the caller.
  BSTR names[4] = {};
  UINT got = 0;
  ASSERT_EQ(dispatch->GetNames(halve->memid, names, 4, &got), S_OK);
  ASSERT_EQ(got, 3u);
  EXPECT_STREQ(names[0], L"Halve");
  EXPECT_STREQ(names[1], L"value");
  EXPECT_STREQ(names[2], L"remainder");
  for (UINT i = 0; i < got; ++i)
    SysFreeString(names[i]);
  // The first name is the member and the following ones are its parameters. "JOIN" matches without
  // regard to case, and "second" gets 1 because parameter ids count from 0.
  LPOLESTR lookup[] = {const_cast<LPOLESTR>(L"JOIN"), const_cast<LPOLESTR>(L"second")};
  MEMBERID ids[2] = {};
  ASSERT_EQ(dispatch->GetIDsOfNames(lookup, 2, ids), S_OK);
  EXPECT_EQ(ids[0], 0x60020001);
  EXPECT_EQ(ids[1], 1);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Triple")};
  EXPECT_EQ(dispatch->GetIDsOfNames(unknown, 1, ids), DISP_E_UNKNOWNNAME);
  CBstr doc;
  ASSERT_EQ(dispatch->GetDocumentation(halve->memid, nullptr, doc.Out(), nullptr, nullptr), S_OK);
  EXPECT_EQ(doc.Str(), L"Halves the value and tells what was left over");

  // The vtable face: only its own members, at their slots, returning HRESULT.
  HREFTYPE vtableRef = 0;
  // Index -1 asks a dual interface for its other face, here the vtable one. Ordinary indexes count
  // the implemented types.
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(UINT(-1), &vtableRef), S_OK);
  CRef<ITypeInfo> vtable;
  ASSERT_EQ(dispatch->GetRefTypeInfo(vtableRef, vtable.Out()), S_OK);
  TYPEATTR *vtableAttr = nullptr;
  vtable->GetTypeAttr(&vtableAttr);
  EXPECT_EQ(vtableAttr->typekind, TKIND_INTERFACE);
  EXPECT_EQ(vtableAttr->cFuncs, 4);
  // IUnknown has three slots and IDispatch four, which makes seven, then come ten of the base and
  // four own. That is 21 slots, or 168 bytes with 8-byte pointers, although cFuncs counts only the
  // last four.
  EXPECT_EQ(vtableAttr->cbSizeVft, (7 + 10 + 4) * sizeof(void *));
  vtable->ReleaseTypeAttr(vtableAttr);
  const FUNCDESC *halveSlot = Function(vtable.Get(), L"Halve");
  ASSERT_NE(halveSlot, nullptr);
  EXPECT_EQ(halveSlot->funckind, FUNC_PUREVIRTUAL);
  // Slots count from 0, so slot 20 is the last of the 21 and lies at byte 160 with 8-byte
  // pointers.
  EXPECT_EQ(halveSlot->oVft, 20 * static_cast<SHORT>(sizeof(void *)));
  EXPECT_EQ(halveSlot->elemdescFunc.tdesc.vt, VT_HRESULT);
  ASSERT_EQ(halveSlot->cParams, 2);
  EXPECT_EQ(halveSlot->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
  EXPECT_EQ(halveSlot->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FOUT);
  // ... deriving from its base's vtable face.
  HREFTYPE baseRef = 0;
  ASSERT_EQ(vtable->GetRefTypeOfImplType(0, &baseRef), S_OK);
  CRef<ITypeInfo> base;
  ASSERT_EQ(vtable->GetRefTypeInfo(baseRef, base.Out()), S_OK);
  TYPEATTR *baseAttr = nullptr;
  base->GetTypeAttr(&baseAttr);
  EXPECT_EQ(baseAttr->typekind, TKIND_INTERFACE);
  EXPECT_EQ(baseAttr->guid, __uuidof(IRemoteSample));
  base->ReleaseTypeAttr(baseAttr);
  CRef<ITypeLib> owner;
  // A value that no type here has, so an index left unwritten would show. The expected 2 is the
  // position of IRemoteSample2 in the library, and the owner must be the very object the fixture
  // loaded.
  UINT index = 99;
  ASSERT_EQ(vtable->GetContainingTypeLib(owner.Out(), &index), S_OK);
  EXPECT_EQ(owner.Get(), lib.Get());
  EXPECT_EQ(index, 2u);
  dispatch->Release();
}

TEST_F(TypeLibraryTest, AProgramCarriesTheLibraryAsItsResource)
{
  CRef<ITypeLib> carried;
  // The path names the server executable, not a library file. The same GUID and type count show
  // that the loader found the library inside it.
  ASSERT_EQ(LoadTypeLibEx(kProgramFile.c_str(), REGKIND_NONE, carried.Out()), S_OK);
  TLIBATTR *attr = nullptr;
  carried->GetLibAttr(&attr);
  EXPECT_EQ(attr->guid, LIBID_AurRemoteSampleLib);
  carried->ReleaseTLibAttr(attr);
  EXPECT_EQ(carried->GetTypeInfoCount(), 3u);
  // A program without one, and no file at all.
  CRef<ITypeLib> none;
  // The first path is a program and the second does not exist. Both give the same error, so
  // callers cannot tell the cases apart by it.
  EXPECT_EQ(LoadTypeLibEx(L"/bin/true", REGKIND_NONE, none.Out()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(LoadTypeLibEx(L"/nonexistent/library.tlb", REGKIND_NONE, none.Out()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(TypeLibraryTest, RegistrationWritesTheKeysCallersReadAndUnregistrationTakesThemAway)
{
  CRef<ITypeLib> missing;
  // Holds only while no earlier registration remains, which is what the fixture's TearDown sees
  // to.
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, missing.Out()), TYPE_E_LIBNOTREGISTERED);
  // No help folder is passed. The HELPDIR check below shows that the folder of the registered file
  // is used instead.
  ASSERT_EQ(RegisterTypeLib(lib.Get(), kProgramFile.c_str(), nullptr), S_OK);
  const std::wstring version = std::wstring(kLibKey) + L"\\1.0";
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, version), L"Remote sample library");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, version + L"\\0\\linux64"), kProgramFile);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, version + L"\\FLAGS"), L"0");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, version + L"\\HELPDIR"), Folder(kProgramFile));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kLibKey));
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, kInterfaceKey), L"IRemoteSample2");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, std::wstring(kInterfaceKey) + L"\\TypeLib"),
            L"{0B9E3F1C-54A2-4C7D-8E61-3D2F7A9B5C10}");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, std::wstring(kInterfaceKey) + L"\\TypeLib", L"Version"), L"1.0");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, std::wstring(kInterfaceKey) + L"\\ProxyStubClsid32"),
            L"{00020424-0000-0000-C000-000000000046}");

  // The registered file is read: any minor version up to the registered one, this major only.
  CRef<ITypeLib> loaded;
  // The library is registered under language 0 only, yet a request for the user's locale finds it.
  ASSERT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, LOCALE_USER_DEFAULT, loaded.Out()), S_OK);
  EXPECT_EQ(loaded->GetTypeInfoCount(), 3u);
  CRef<ITypeLib> later, other;
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 1, 0, later.Out()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 2, 0, 0, other.Out()), TYPE_E_LIBNOTREGISTERED);
  CBstr path;
  ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, path.Out()), S_OK);
  EXPECT_EQ(path.Str(), kProgramFile);

  // Both the library key and the keys of its interfaces must go, since an interface key left
  // behind would point at a library that is no longer registered.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64), S_OK);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kLibKey));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kInterfaceKey));
  CRef<ITypeLib> gone;
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, gone.Out()), TYPE_E_LIBNOTREGISTERED);
  // With the keys already gone, a second removal is an error rather than a silent success.
  EXPECT_EQ(UnRegisterTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64), TYPE_E_REGISTRYACCESS);
}

TEST_F(TypeLibraryTest, PerUserRegistrationStaysInTheUsersClasses)
{
  ASSERT_EQ(RegisterTypeLibForUser(lib.Get(), const_cast<OLECHAR *>(kLibraryFile.c_str()),
                                   const_cast<OLECHAR *>(L"/usr/share/doc")),
            S_OK);
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, std::wstring(L"Software\\Classes\\") + kLibKey));
  // HKEY_CLASSES_ROOT shows both sets of classes, so only reading the machine branch directly
  // proves that nothing was written there.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + kLibKey));
  // A help folder given by the caller is stored as it is, not replaced by the library's own
  // folder.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, std::wstring(kLibKey) + L"\\1.0\\HELPDIR"), L"/usr/share/doc");
  CRef<ITypeLib> loaded;
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, loaded.Out()), S_OK);
  ASSERT_EQ(UnRegisterTypeLibForUser(LIBID_AurRemoteSampleLib, 1, 0, 0, SYS_WIN64), S_OK);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kLibKey));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, kInterfaceKey));
}

TEST_F(TypeLibraryTest, ARegisteredPathHoldingAnotherLibraryIsNotTaken)
{
  const std::string stranger = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/stranger.tlb";
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // load below. Registration takes its facts from the loaded library and accepts this path; the
  // mismatch comes to light when the file is read.
  std::ofstream(stranger) << "not a type library";
  ASSERT_EQ(RegisterTypeLib(lib.Get(), std::wstring(stranger.begin(), stranger.end()).c_str(), nullptr),
            S_OK);
  CRef<ITypeLib> loaded;
  EXPECT_EQ(LoadRegTypeLib(LIBID_AurRemoteSampleLib, 1, 0, 0, loaded.Out()), TYPE_E_CANTLOADLIBRARY);
  EXPECT_EQ(loaded.Get(), nullptr);
}

TEST_F(TypeLibraryTest, LateBindingThroughTheTypeInfoAndByReferenceOutParameters)
{
  IRemoteSample2 *object = sample::MakeSample();
  UINT count = 0;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  // The object's type info is its library as registered.
  ITypeInfo *none = nullptr;
  // The object finds its type info through the registry, so the same call that fails here succeeds
  // once the library is registered.
  EXPECT_EQ(object->GetTypeInfo(0, 0, &none), TYPE_E_LIBNOTREGISTERED);
  ASSERT_EQ(RegisterTypeLib(lib.Get(), kLibraryFile.c_str(), nullptr), S_OK);
  EXPECT_EQ(object->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
  CRef<ITypeInfo> info;
  ASSERT_EQ(object->GetTypeInfo(0, 0, info.Out()), S_OK);
  TYPEATTR *attr = nullptr;
  info->GetTypeAttr(&attr);
  EXPECT_EQ(attr->guid, __uuidof(IRemoteSample2));
  info->ReleaseTypeAttr(attr);

  CBstr first(L"type "), second(L"info");
  // DISPPARAMS holds arguments last to first: args[1] is the first parameter and args[0] the
  // second, which gives "type info" and not "infotype ". The strings stay owned by first and
  // second, so args must not be cleared.
  VARIANT args[2];
  args[1].vt = VT_BSTR;
  args[1].bstrVal = first;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = second;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  // A type info calls through the vtable of the interface it describes, so the instance must be
  // passed as exactly that interface pointer.
  ASSERT_EQ(info->Invoke(static_cast<IRemoteSample2 *>(object), 0x60020001, DISPATCH_METHOD, &params, &result,
                         nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_STREQ(result.bstrVal, L"type info");
  VariantClear(&result);
  EXPECT_EQ(info->Invoke(nullptr, 0x60020001, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            E_INVALIDARG);

  // In/out and out parameters by reference, through the type info and through IDispatch.
  LPOLESTR name = const_cast<LPOLESTR>(L"Halve");
  DISPID halve = 0;
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &halve), S_OK);
  // The first call halves 7 to 3 and the second 3 to 1, each leaving "one" over. The second call
  // works on what the first wrote back, through the same byRef arguments.
  LONG value = 7;
  BSTR remainder = nullptr;
  VARIANT refs[2];
  refs[1].vt = VT_BYREF | VT_I4;
  refs[1].plVal = &value;
  refs[0].vt = VT_BYREF | VT_BSTR;
  refs[0].pbstrVal = &remainder;
  DISPPARAMS byRef{refs, nullptr, 2, 0};
  ASSERT_EQ(info->Invoke(static_cast<IRemoteSample2 *>(object), halve, DISPATCH_METHOD, &byRef, nullptr,
                         nullptr, nullptr),
            S_OK);
  EXPECT_EQ(value, 3);
  EXPECT_STREQ(remainder, L"one");
  SysFreeString(remainder);
  remainder = nullptr;
  ASSERT_EQ(object->Invoke(halve, IID_NULL, 0, DISPATCH_METHOD, &byRef, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_STREQ(remainder, L"one");
  SysFreeString(remainder);
  // Reset to null so that the later check can show that the refused calls wrote nothing here.
  remainder = nullptr;

  // A value where a reference belongs, a reference of another type, a reference left out.
  UINT argErr = 99;
  // Only the first parameter is wrong; the second reuses a valid reference. Since arguments are
  // stored in reverse, the first parameter is element 1, and argErr reports that array index.
  VARIANT plain[2];
  plain[1].vt = VT_I4;
  plain[1].lVal = 4;
  plain[0] = refs[0];
  DISPPARAMS byValue{plain, nullptr, 2, 0};
  EXPECT_EQ(object->Invoke(halve, IID_NULL, 0, DISPATCH_METHOD, &byValue, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 1u);
  SHORT small = 4;
  // A plain SHORT could be widened to a LONG, but a reference has to take the result back in the
  // caller's own variable, so the type must match exactly.
  plain[1].vt = VT_BYREF | VT_I2;
  plain[1].piVal = &small;
  EXPECT_EQ(object->Invoke(halve, IID_NULL, 0, DISPATCH_METHOD, &byValue, nullptr, nullptr, &argErr),
            DISP_E_TYPEMISMATCH);
  // Passes just the first parameter, so the one left out is the remainder.
  DISPPARAMS onlyOne{&refs[1], nullptr, 1, 0};
  EXPECT_EQ(object->Invoke(halve, IID_NULL, 0, DISPATCH_METHOD, &onlyOne, nullptr, nullptr, &argErr),
            DISP_E_PARAMNOTOPTIONAL);
  // The value is still 1 from the last successful call, so none of the three refused calls reached
  // the method or wrote part of a result.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(small, 4);
  EXPECT_EQ(remainder, nullptr);

  // An in/out VARIANT: the old value is replaced.
  LPOLESTR doubleName = const_cast<LPOLESTR>(L"Double");
  DISPID doubleId = 0;
  ASSERT_EQ(object->GetIDsOfNames(IID_NULL, &doubleName, 1, 0, &doubleId), S_OK);
  VARIANT held;
  VariantInit(&held);
  held.vt = VT_I4;
  held.lVal = 21;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_VARIANT;
  // The argument points at held, and the method reads 21 and writes 42 into the same VARIANT.
  ref.pvarVal = &held;
  DISPPARAMS variantRef{&ref, nullptr, 1, 0};
  ASSERT_EQ(object->Invoke(doubleId, IID_NULL, 0, DISPATCH_METHOD, &variantRef, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(held.vt, VT_I4);
  EXPECT_EQ(held.lVal, 42);
  object->Release();
}

// Reads the bytes unchanged in binary mode. A file that cannot be opened gives an empty vector,
// which the caller's size check catches. The path is narrowed character by character, which suits
// ASCII paths.
std::vector<uint8_t> ReadFile(const std::wstring &path)
{
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes to a scratch file, loads it and returns the loader's result. A library that
// loads is also walked through its functions, names and base types, so damage that the loader let
// pass is still exercised. Needs AUR_TEST_SCRATCH to name an existing folder.
HRESULT LoadBytes(const std::vector<uint8_t> &bytes)
{
  const std::string path = std::string(std::getenv("AUR_TEST_SCRATCH")) + "/damaged.tlb";
  {
    // The inner scope closes the stream, so the file is complete before it is loaded. Truncating
    // keeps bytes of a longer earlier file from remaining at the end.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ITypeLib *loaded = nullptr;
  const HRESULT hr = LoadTypeLibEx(std::wstring(path.begin(), path.end()).c_str(), REGKIND_NONE, &loaded);
  if (SUCCEEDED(hr)) {
    // Whatever loads must answer every question without reading outside itself.
    for (UINT i = 0, n = loaded->GetTypeInfoCount(); i < n; ++i) {
      ITypeInfo *info = nullptr;
      // In a damaged library a single type may be refused while the others still answer, so this
      // is not a failure.
      if (FAILED(loaded->GetTypeInfo(i, &info)))
        continue;
      TYPEATTR *attr = nullptr;
      info->GetTypeAttr(&attr);
      for (UINT f = 0; f < attr->cFuncs; ++f) {
        FUNCDESC *desc = nullptr;
        info->GetFuncDesc(f, &desc);
        BSTR names[8] = {};
        UINT got = 0;
        info->GetNames(desc->memid, names, 8, &got);
        for (UINT k = 0; k < got; ++k)
          SysFreeString(names[k]);
      }
      for (UINT r = 0; r < attr->cImplTypes; ++r) {
        HREFTYPE href = 0;
        ITypeInfo *ref = nullptr;
        // The second call runs only with a reference the first one delivered. Either may fail on
        // damaged data, and only a type info really received is released.
        if (SUCCEEDED(info->GetRefTypeOfImplType(r, &href)) && SUCCEEDED(info->GetRefTypeInfo(href, &ref)))
          ref->Release();
      }
      info->Release();
    }
    loaded->Release();
  } else {
    // A refused load must also leave the out pointer null, so that callers have nothing to
    // release.
    EXPECT_EQ(loaded, nullptr);
  }
  return hr;
}

TEST_F(TypeLibraryTest, DamagedFilesAreRefusedWithoutReadingPastThem)
{
  const std::vector<uint8_t> good = ReadFile(kLibraryFile);
  // Guards against a missing or empty library file and makes sure that the header bytes changed
  // below exist.
  ASSERT_GT(good.size(), 100u);
  // The untouched bytes must load through the same route, or the refusals below would prove
  // nothing about the damage.
  EXPECT_EQ(LoadBytes(good), S_OK);

  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'X';
  EXPECT_EQ(LoadBytes(wrongMagic), TYPE_E_CANTLOADLIBRARY); // not ours, and no program either
  std::vector<uint8_t> laterFormat = good;
  laterFormat[8] = 2;
  EXPECT_EQ(LoadBytes(laterFormat), TYPE_E_UNSUPFORMAT);
  std::vector<uint8_t> longer = good;
  // One byte past the recorded size is enough for a refusal: the file must be exactly as long as
  // its header says.
  longer.push_back(0);
  EXPECT_EQ(LoadBytes(longer), TYPE_E_INVDATAREAD);
  // Every cut is refused; the size field tells a cut file at once, so cut it as well.
  for (size_t cut = 8; cut < good.size(); cut += 7) {
    std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    // The size field fills bytes 10 to 13, so it can be rewritten only from a cut of 14 on; the
    // single shorter cut is 8. The low byte comes first: a cut of 302 is written as 0x2E, 0x01, 0,
    // 0. The two zero bytes are right while the library is smaller than 65536 bytes.
    if (cut >= 14) {
      shorter[10] = static_cast<uint8_t>(cut);
      shorter[11] = static_cast<uint8_t>(cut >> 8);
      shorter[12] = shorter[13] = 0;
    }
    EXPECT_TRUE(FAILED(LoadBytes(shorter))) << "cut at " << cut;
  }
  // Any byte changed: loaded or refused, never a crash.
  for (size_t at = 14; at < good.size(); at += 3) {
    std::vector<uint8_t> changed = good;
    // XOR with a non-zero value changes the byte whatever it held, for example 0x00 to 0xA5.
    changed[at] ^= 0xA5;
    // The result is left open, since a changed byte may lie in a name and do no harm. The checks
    // inside LoadBytes still apply.
    LoadBytes(changed);
  }
}

} // namespace
