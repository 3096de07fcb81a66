// Drag and drop without a display: the registrations of drop targets, the effect the keys
// choose, and the data object that carries another program's drag.
#include "platform/user/drop_targets.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace aur::platform::user;

// Counts references without deleting itself at zero, so it can live on the stack and be read after
// its release. The drag methods accept whatever comes, as these tests look at registration alone.
class CCountedTarget final : public IDropTarget
{
public:
  STDMETHODIMP QueryInterface(REFIID, void **object) override
  {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
  STDMETHODIMP DragEnter(IDataObject *, DWORD, POINTL, DWORD *) override { return S_OK; }
  STDMETHODIMP DragOver(DWORD, POINTL, DWORD *) override { return S_OK; }
  STDMETHODIMP DragLeave() override { return S_OK; }
  STDMETHODIMP Drop(IDataObject *, DWORD, POINTL, DWORD *) override { return S_OK; }
  // Starts at 1 for the test's own reference, so 2 means that one registration holds it.
  ULONG references = 1;
};

TEST(DragDrop, RegistrationsHoldAReferenceAndRefuseWhatIsWrong)
{
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"AurDragDropTest";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, L"top", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, nullptr, nullptr);
  HWND child =
      CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child);
  CCountedTarget target;
  EXPECT_EQ(E_INVALIDARG, RegisterDragDrop(top, nullptr));
  // A handle that belongs to no window; the bad window is reported with its own code, apart from
  // the missing target above.
  EXPECT_EQ(DRAGDROP_E_INVALIDHWND, RegisterDragDrop(reinterpret_cast<HWND>(0x7FFF0), &target));
  EXPECT_FALSE(TakesDrops(top));
  ASSERT_EQ(S_OK, RegisterDragDrop(child, &target));
  EXPECT_EQ(2u, target.references);
  EXPECT_TRUE(TakesDrops(top)) << "a child's target makes its top-level window take drops";
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(child, &target));
  // The refused second registration must not take a reference, or the one revoke below would leave
  // the count too high.
  EXPECT_EQ(2u, target.references);
  // Revoking gives the reference back. It has to happen before the target leaves its scope,
  // because the registration refers to an object on the stack.
  EXPECT_EQ(S_OK, RevokeDragDrop(child));
  EXPECT_EQ(DRAGDROP_E_NOTREGISTERED, RevokeDragDrop(child));
  EXPECT_EQ(1u, target.references);
  EXPECT_FALSE(TakesDrops(top));
  // Destroys the child along with its parent.
  DestroyWindow(top);
}

// With no key held, move is preferred, then copy, then link, as far as the source allows. Ctrl
// asks for copy, Shift for move, both for link, and there is no fallback: Ctrl with a source that
// allows only move gives DROPEFFECT_NONE.
TEST(DragDrop, TheKeysChooseAmongTheAllowedEffects)
{
  constexpr DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  struct Case
  {
    DWORD keys, allowed, effect;
  } cases[] = {
      {0, all, DROPEFFECT_MOVE},
      {0, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
      {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_CONTROL, all, DROPEFFECT_COPY},
      {MK_SHIFT, all, DROPEFFECT_MOVE},
      {MK_CONTROL | MK_SHIFT, all, DROPEFFECT_LINK},
      // A key asking for what the source does not allow gets nothing.
      {MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_NONE},
      {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
      {0, DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.effect, EffectForKeys(c.keys, c.allowed)) << c.keys << " " << c.allowed;
}

TEST(DragDrop, TheDataObjectReadsEachFormatOnceAndRefusesOthers)
{
  // Counts calls of the reader below, which stands in for the program that owns the drag.
  int reads = 0;
  IDataObject *data =
      CreateDataObject({CF_UNICODETEXT, CF_HDROP}, [&](UINT format) -> std::optional<std::string> {
        ++reads;
        // Three characters: "hi" and its terminating null, so the memory handed out later can be
        // read as a string.
        if (format == CF_UNICODETEXT)
          return std::string(reinterpret_cast<const char *>(L"hi"), 3 * sizeof(wchar_t));
        return std::nullopt; // the other program did not give it
      });
  IEnumFORMATETC *list = nullptr;
  ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_GET, &list));
  FORMATETC formats[3]{};
  ULONG fetched = 0;
  // Asks for one more than the two formats offered. S_FALSE says that fewer came, and fetched says
  // how many.
  EXPECT_EQ(S_FALSE, list->Next(3, formats, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(CF_UNICODETEXT, formats[0].cfFormat);
  EXPECT_EQ(CF_HDROP, formats[1].cfFormat);
  EXPECT_EQ(DWORD(TYMED_HGLOBAL), formats[0].tymed);
  list->Release();
  EXPECT_EQ(E_NOTIMPL, data->EnumFormatEtc(DATADIR_SET, &list));

  FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  // The second round has to be answered from data kept after the first. Each medium is released in
  // its own round, so the second must get memory that the first release did not free.
  for (int i = 0; i < 2; ++i) {
    STGMEDIUM medium{};
    ASSERT_EQ(S_OK, data->GetData(&text, &medium));
    EXPECT_STREQ(L"hi", static_cast<const wchar_t *>(GlobalLock(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    // Frees the memory and clears the handle, since the medium names no other owner.
    ReleaseStgMedium(&medium);
    EXPECT_EQ(nullptr, medium.hGlobal);
  }
  EXPECT_EQ(1, reads) << "the other program is asked once";

  FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // The query succeeds because the format is in the offered list. Whether the data really comes
  // shows only in GetData, where the reader's empty answer turns into an error.
  EXPECT_EQ(S_OK, data->QueryGetData(&files));
  EXPECT_EQ(DV_E_FORMATETC, data->GetData(&files, &medium)) << "offered but not given";
  // This request and the two below differ from the good text request in one field apiece: the
  // format, the medium and the aspect. Each has its own error code.
  FORMATETC other{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(DV_E_FORMATETC, data->QueryGetData(&other));
  FORMATETC file{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
  EXPECT_EQ(DV_E_TYMED, data->QueryGetData(&file));
  FORMATETC icon{CF_UNICODETEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL};
  EXPECT_EQ(DV_E_DVASPECT, data->QueryGetData(&icon));
  // Zero shows that nothing, the released enumerator included, still holds the object.
  EXPECT_EQ(0u, data->Release());
}

TEST(DragDrop, WithoutADisplayDoDragDropChecksItsArguments)
{
  DWORD effect = 5;
  // With neither a data object nor a source the call is refused for its arguments before any drag
  // could begin.
  EXPECT_EQ(E_INVALIDARG, DoDragDrop(nullptr, nullptr, DROPEFFECT_COPY, &effect));
}

} // namespace
