// The HTML control's editing commands. The command ids are those of the CGID_MSHTML group;
// each becomes the document's execCommand or one of the engine's own editing commands (the
// clipboard and undo commands), and the queries become queryCommandState/queryCommandValue or
// the engine's "can execute" question.
#include "framework/text.h"
#include "platform/gdi/printers.h"
#include "ui/rich/html_control.h"

#include <commdlg.h>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <map>
#include <mutex>
#include <oleauto.h>
#include <unistd.h>

namespace {

// Answer for a command id or group that Exec does not know.
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80040100); // OLECMDERR_E_NOTSUPPORTED
// Answer when the print dialog is closed without printing.
constexpr HRESULT kCancelled = static_cast<HRESULT>(0x80040103);    // OLECMDERR_E_CANCELED

// The engine's own commands for the clipboard, undo and select-all.
const char *EngineCommand(UINT id)
{
  // Exec deals with 15, 16 and 26 before it looks here. Their entries still matter to
  // QueryCommandEnabled, which uses this table only to tell whether the engine or the document has
  // to be asked.
  switch (id) {
  case 16:
    return "Cut";
  case 15:
    return "Copy";
  case 26:
    return "Paste";
  case 43:
    return "Undo";
  case 29:
    return "Redo";
  case 31:
    return "SelectAll";
  default:
    return nullptr;
  }
}

// The document's command for an id that takes no argument, or null.
const char *DocumentCommand(UINT id)
{
  // Exec runs these with an empty value. Commands that need a value or give one back have their
  // own cases there.
  switch (id) {
  case 17:
    return "delete";
  case 52:
    return "bold";
  case 56:
    return "italic";
  case 2247:
    return "superscript";
  case 2248:
    return "subscript";
  case 2186:
    return "indent";
  case 2187:
    return "outdent";
  case 2184:
    return "insertOrderedList";
  case 2185:
    return "insertUnorderedList";
  case 2230:
    return "removeFormat";
  case 2150:
    return "insertHorizontalRule";
  case 59:
    return "justifyLeft";
  case 60:
    return "justifyRight";
  case 57:
    return "justifyCenter";
  default:
    return nullptr;
  }
}

// The block formats offered: the document knows tag names only, so the names are ours.
struct BlockFormat
{
  const wchar_t *name;
  const char *tag;
};
// The order here is the order in which GetBlockFormats lists the names.
constexpr BlockFormat kBlockFormats[] = {
    {L"Normal", "p"},     {L"Formatted", "pre"}, {L"Address", "address"},
    {L"Heading 1", "h1"}, {L"Heading 2", "h2"},  {L"Heading 3", "h3"},
    {L"Heading 4", "h4"}, {L"Heading 5", "h5"},  {L"Heading 6", "h6"},
};

// Turns a command's argument into text for the script. A null pointer, a null string and a type
// not listed all give empty text, so a caller cannot tell them apart.
std::string VariantText(const VARIANT *in)
{
  if (!in)
    return {};
  switch (in->vt) {
  case VT_BSTR:
    return in->bstrVal ? aur::WideToUtf8String(in->bstrVal) : std::string();
  case VT_INT:
    return std::to_string(in->intVal);
  case VT_I4:
    return std::to_string(in->lVal);
  case VT_I2:
    return std::to_string(in->iVal);
  case VT_BOOL:
    return in->boolVal ? "true" : "false";
  default:
    return {};
  }
}

// The colour commands take the colour value as hexadecimal text (0x00BBGGRR); the document
// wants a CSS colour.
std::string CssColour(const std::string &hex)
{
  char *end = nullptr;
  const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
  // Text that is not hexadecimal to its last character, such as "red" or "#ff0000", goes to the
  // document unchanged.
  if (hex.empty() || (end && *end))
    return hex;
  // Red is the lowest byte: "80ff" parses to 0x0080ff, so red is ff, green 80 and blue 00, giving
  // "#ff8000".
  return fmt::format("#{:02x}{:02x}{:02x}", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

} // namespace

// Names for the query methods, which treat an empty name as a command they cannot ask about. The
// table is shared by all controls and filled on the first call.
aur::tstring CAurHTML::GetCommandName(UINT id)
{
  static std::mutex lock;
  static std::map<UINT, std::string> names;
  std::lock_guard guard(lock);
  if (names.empty()) {
    names = {{52, "Bold"},
             {56, "Italic"},
             {16, "Cut"},
             {15, "Copy"},
             {26, "Paste"},
             {43, "Undo"},
             {29, "Redo"},
             {2186, "Indent"},
             {2187, "Outdent"},
             {59, "JustifyLeft"},
             {60, "JustifyRight"},
             {57, "JustifyCenter"},
             {2184, "InsertOrderedList"},
             {2185, "InsertUnorderedList"}};
  }
  // Looking up an unknown id inserts an empty entry, so even this read changes the map and has to
  // stay under the lock.
  return aur::Utf8ToWide(names[id]);
}

// Every command ends up here. The lookups run from special to general: clipboard, engine commands,
// document commands without a value, then the cases that take or return one. Without a view
// nothing runs and the answer is E_FAIL.
HRESULT CAurHTML::Exec(const GUID *group, UINT id, DWORD option, VARIANT *in, VARIANT *out)
{
  (void)option;
  if (!m_view)
    return E_FAIL;
  if (!group) {
    // Print and print preview: the print dialog, then the engine prints to what was chosen.
    if (id == 6 || id == 7)
      return PrintWithDialog();
    return kNotSupported;
  }
  if (!::IsEqualGUID(*group, CGID_MSHTML))
    return kNotSupported;
  // Must come before the EngineCommand lookup, which also lists these ids and would send them to
  // the engine.
  if (id == 15 || id == 16) {
    CopySelection(id == 16);
    return S_OK;
  }
  if (id == 26) {
    PasteClipboard();
    return S_OK;
  }
  if (const char *command = EngineCommand(id)) {
    // S_OK here means that the command was handed to the engine, not that it changed anything.
    m_view->ExecuteEditingCommand(command);
    return S_OK;
  }
  // Both strings are written as script literals, so quotes in a value stay part of the argument.
  // No answer from the script gives E_FAIL. An answer other than "true" gives S_FALSE, which still
  // passes SUCCEEDED.
  auto exec = [&](const char *command, const std::string &value) -> HRESULT {
    const std::optional<std::string> answer =
        Script(std::string("document.execCommand(") + aur::html::JsStringLiteral(command) + ",false," +
               aur::html::JsStringLiteral(value) + ")");
    if (!answer)
      return E_FAIL;
    return *answer == "true" ? S_OK : S_FALSE;
  };
  if (const char *command = DocumentCommand(id))
    return exec(command, std::string());
  switch (id) {
  case 19: {
    // The size is read only when there is no input and a place for the answer; any other
    // combination sets it.
    if (in || !out)
      return exec("fontSize", VariantText(in));
    const std::optional<std::string> size = Script("document.queryCommandValue('fontSize')");
    if (!size)
      return E_FAIL;
    ::VariantInit(out);
    // An empty answer leaves the variant VT_EMPTY, which the typed readers take as no value.
    if (!size->empty()) {
      out->vt = VT_I4;
      out->lVal = std::atoi(size->c_str());
    }
    return S_OK;
  }
  case 51:
    return exec("backColor", CssColour(VariantText(in)));
  case 55:
    return exec("foreColor", CssColour(VariantText(in)));
  case 2234: {
    // A string sets the format and must match a listed name exactly, including case. A null string
    // counts as an empty name and is refused. Input of another type is ignored and the current
    // format is read instead.
    if (in && in->vt == VT_BSTR) {
      const aur::tstring name = in->bstrVal ? in->bstrVal : L"";
      for (const BlockFormat &format : kBlockFormats)
        if (name == format.name)
          return exec("formatBlock", format.tag);
      return E_INVALIDARG;
    }
    if (!out)
      return E_INVALIDARG;
    const std::optional<std::string> tag = Script("document.queryCommandValue('formatBlock')");
    if (!tag)
      return E_FAIL;
    ::VariantInit(out);
    // A plain div or no block at all is reported as a paragraph, so the caller sees "Normal".
    const std::string value = *tag == "div" || tag->empty() ? std::string("p") : *tag;
    for (const BlockFormat &format : kBlockFormats) {
      if (value == format.tag) {
        out->vt = VT_BSTR;
        out->bstrVal = ::SysAllocString(format.name);
        return S_OK;
      }
    }
    // A tag outside the table succeeds with VT_NULL, which ExecGetString turns into an empty name.
    out->vt = VT_NULL;
    return S_OK;
  }
  case 2233: {
    if (!out)
      return E_INVALIDARG;
    const auto count = static_cast<ULONG>(std::size(kBlockFormats));
    SAFEARRAY *array = ::SafeArrayCreateVector(VT_BSTR, 0, count);
    if (!array)
      return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      // The array stores its own copy of each string, so this one is freed in every round.
      BSTR name = ::SysAllocString(kBlockFormats[i].name);
      ::SafeArrayPutElement(array, &i, name);
      ::SysFreeString(name);
    }
    ::VariantInit(out);
    // The array now belongs to the caller's variant, and VariantClear releases it together with
    // the strings.
    out->vt = VT_ARRAY | VT_BSTR;
    out->parray = array;
    return S_OK;
  }
  case 2314:
    // The engine's own command; the page follows its state (see the engine's overwrite script).
    m_view->ExecuteEditingCommand("OverWrite");
    // QueryCommandState reads this flag. It is undefined at first, so the first toggle makes it
    // true.
    m_view->PostScript("window.__aurOverwrite=!window.__aurOverwrite");
    return S_OK;
  default:
    return kNotSupported;
  }
}

// Fixes the group, so the print ids 6 and 7, which need a null group, are not reachable from here.
HRESULT CAurHTML::ExecCommand(UINT id, DWORD option, VARIANT *in, VARIANT *out)
{
  return Exec(&CGID_MSHTML, id, option, in, out);
}

namespace {

// Runs the command with the variant as its argument and clears the variant afterwards.
HRESULT ExecWith(CAurHTML &html, UINT id, DWORD option, VARIANT in)
{
  // The variant is a shallow copy of the caller's, so a string in it is owned and freed here. The
  // caller must not free it again.
  const HRESULT result = html.ExecCommand(id, option, &in, nullptr);
  ::VariantClear(&in);
  return result;
}

// Only the type is set. The caller has to fill in the matching member before passing the variant
// on.
VARIANT Typed(VARTYPE type)
{
  VARIANT v;
  ::VariantInit(&v);
  v.vt = type;
  return v;
}

} // namespace

HRESULT CAurHTML::ExecSetString(UINT id, const aur::tstring &value, DWORD option)
{
  VARIANT in = Typed(VT_BSTR);
  // ExecWith takes this string over and frees it.
  in.bstrVal = ::SysAllocString(value.c_str());
  return ExecWith(*this, id, option, in);
}

HRESULT CAurHTML::ExecSetBool(UINT id, bool value, DWORD option)
{
  VARIANT in = Typed(VT_BOOL);
  in.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return ExecWith(*this, id, option, in);
}

HRESULT CAurHTML::ExecSetShort(UINT id, short value, DWORD option)
{
  VARIANT in = Typed(VT_I2);
  in.iVal = value;
  return ExecWith(*this, id, option, in);
}

HRESULT CAurHTML::ExecSetInt(UINT id, int value, DWORD option)
{
  VARIANT in = Typed(VT_INT);
  in.intVal = value;
  return ExecWith(*this, id, option, in);
}

namespace {

// The common rules of the typed readers: empty and null give nothing, an error variant its
// code, another type than the expected one E_UNEXPECTED.
HRESULT ReadResult(HRESULT result, VARIANT &out, VARTYPE expected,
                   const std::function<void(const VARIANT &)> &take)
{
  // A failed command leaves the variant uncleared. That loses nothing, because Exec returns its
  // failures before it stores anything in the output.
  if (FAILED(result))
    return result;
  // The command's own success code is kept, so S_FALSE reaches the caller too. A VT_I2 is accepted
  // where VT_I4 is expected, so the callback has to look at the type itself.
  HRESULT answer = result;
  if (out.vt == VT_EMPTY || out.vt == VT_NULL)
    answer = result;
  else if (out.vt == VT_ERROR)
    answer = out.scode;
  else if (out.vt == expected || (expected == VT_I4 && out.vt == VT_I2))
    take(out);
  else
    answer = E_UNEXPECTED;
  ::VariantClear(&out);
  return answer;
}

} // namespace

HRESULT CAurHTML::ExecGetString(UINT id, aur::tstring &value, DWORD option)
{
  // Cleared first, so a failure or an empty answer leaves an empty string and no old text.
  value.clear();
  VARIANT out;
  ::VariantInit(&out);
  const HRESULT result = ExecCommand(id, option, nullptr, &out);
  return ReadResult(result, out, VT_BSTR, [&](const VARIANT &v) { value = v.bstrVal ? v.bstrVal : L""; });
}

HRESULT CAurHTML::ExecGetBool(UINT id, bool &value, DWORD option)
{
  // The value is not reset here: it is written only when a VT_BOOL comes back, and otherwise keeps
  // what the caller put in it.
  VARIANT out;
  ::VariantInit(&out);
  const HRESULT result = ExecCommand(id, option, nullptr, &out);
  return ReadResult(result, out, VT_BOOL, [&](const VARIANT &v) { value = v.boolVal == VARIANT_TRUE; });
}

HRESULT CAurHTML::ExecGetInt(UINT id, int &value, DWORD option)
{
  value = 0;
  VARIANT out;
  ::VariantInit(&out);
  const HRESULT result = ExecCommand(id, option, nullptr, &out);
  return ReadResult(result, out, VT_I4, [&](const VARIANT &v) { value = v.vt == VT_I2 ? v.iVal : v.lVal; });
}

HRESULT CAurHTML::ExecGetShort(UINT id, short &value, DWORD option)
{
  int wide = 0;
  const HRESULT result = ExecGetInt(id, wide, option);
  // Only the low 16 bits are kept, so 70000 would come out as 4464. On failure the caller's value
  // is left alone.
  if (SUCCEEDED(result))
    value = static_cast<short>(wide & 0xFFFF);
  return result;
}

// The shorthands from here to ToggleOverwrite each send one id without arguments. Those returning
// void drop the result, so a caller that needs it uses ExecCommand with the id.
HRESULT CAurHTML::SelectAll()
{
  return ExecCommand(31, 0, nullptr, nullptr);
}
void CAurHTML::Cut()
{
  ExecCommand(16, 0, nullptr, nullptr);
}
void CAurHTML::Copy()
{
  ExecCommand(15, 0, nullptr, nullptr);
}
void CAurHTML::Paste()
{
  ExecCommand(26, 0, nullptr, nullptr);
}
void CAurHTML::Undo()
{
  ExecCommand(43, 0, nullptr, nullptr);
}
void CAurHTML::Redo()
{
  ExecCommand(29, 0, nullptr, nullptr);
}
HRESULT CAurHTML::Delete()
{
  return ExecCommand(17, 0, nullptr, nullptr);
}
void CAurHTML::Bold()
{
  ExecCommand(52, 0, nullptr, nullptr);
}
void CAurHTML::Italic()
{
  ExecCommand(56, 0, nullptr, nullptr);
}
void CAurHTML::Superscript()
{
  ExecCommand(2247, 0, nullptr, nullptr);
}
void CAurHTML::Subscript()
{
  ExecCommand(2248, 0, nullptr, nullptr);
}
void CAurHTML::Indent()
{
  ExecCommand(2186, 0, nullptr, nullptr);
}
void CAurHTML::Outdent()
{
  ExecCommand(2187, 0, nullptr, nullptr);
}
void CAurHTML::InsertOrderedList()
{
  ExecCommand(2184, 0, nullptr, nullptr);
}
void CAurHTML::InsertUnorderedList()
{
  ExecCommand(2185, 0, nullptr, nullptr);
}
HRESULT CAurHTML::RemoveFormat()
{
  return ExecCommand(2230, 0, nullptr, nullptr);
}
HRESULT CAurHTML::InsertHorizontalRule()
{
  return ExecCommand(2150, 0, nullptr, nullptr);
}
HRESULT CAurHTML::ToggleOverwrite()
{
  return ExecCommand(2314, 0, nullptr, nullptr);
}

void CAurHTML::Justify(int how)
{
  // 0 is left, 1 right and 2 centre; other values do nothing.
  static constexpr UINT kIds[] = {59, 60, 57};
  if (how >= 0 && how <= 2)
    ExecCommand(kIds[how], 0, nullptr, nullptr);
}

HRESULT CAurHTML::SetFontSize(int size)
{
  // The number travels as VT_INT and reaches the document as decimal text, 3 as "3".
  return ExecSetInt(19, size);
}
HRESULT CAurHTML::SetFontSize(const aur::tstring &size)
{
  return ExecSetString(19, size);
}
HRESULT CAurHTML::SetBackColor(COLORREF colour)
{
  // Written without prefix or leading zeros, which CssColour does not need: black goes out as "0"
  // and comes back as "#000000".
  return ExecSetString(51, fmt::format(L"{:x}", colour));
}
HRESULT CAurHTML::SetForeColor(COLORREF colour)
{
  return ExecSetString(55, fmt::format(L"{:x}", colour));
}
HRESULT CAurHTML::SetBlockFormat(const aur::tstring &name)
{
  return ExecSetString(2234, name);
}

aur::tstring CAurHTML::GetBlockFormat()
{
  aur::tstring name;
  // A failure and a format outside the table both give an empty name.
  if (FAILED(ExecGetString(2234, name)))
    name.clear();
  return name;
}

bool CAurHTML::GetBlockFormats(std::vector<aur::tstring> &names)
{
  names.clear();
  VARIANT out;
  ::VariantInit(&out);
  if (SUCCEEDED(ExecCommand(2233, 0, nullptr, &out)) && (out.vt & VT_ARRAY) && out.parray) {
    // These start values describe an empty array, so the loop does not run if the bounds cannot be
    // read.
    LONG low = 0, high = -1;
    ::SafeArrayGetLBound(out.parray, 1, &low);
    ::SafeArrayGetUBound(out.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
      BSTR name = nullptr;
      // The element comes back as a copy that belongs to us, hence the free after it is stored.
      if (SUCCEEDED(::SafeArrayGetElement(out.parray, &i, &name)) && name) {
        names.emplace_back(name);
        ::SysFreeString(name);
      }
    }
  }
  ::VariantClear(&out);
  return !names.empty();
}

HRESULT CAurHTML::PrintWithDialog()
{
  // The dialog writes the chosen pages into this local through lpPageRanges, and they are read
  // further down.
  PRINTPAGERANGE range{1, 1};
  PRINTDLGEXW dialog{};
  dialog.lStructSize = sizeof dialog;
  // The top-level window is the owner, so the dialog blocks the whole window and not just this
  // control.
  dialog.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
  dialog.Flags = PD_NOSELECTION | PD_NOCURRENTPAGE;
  dialog.nMinPage = 1;
  dialog.nMaxPage = 9999;
  dialog.nMaxPageRanges = 1;
  dialog.lpPageRanges = &range;
  dialog.nCopies = 1;
  dialog.nStartPage = START_PAGE_GENERAL;
  if (::PrintDlgExW(&dialog) != S_OK)
    return E_FAIL;
  // The dialog allocates both memory blocks and leaves them to the caller. They are freed on the
  // cancel path, and otherwise only after the names and the orientation have been copied out.
  auto release = [&] {
    ::GlobalFree(dialog.hDevMode);
    ::GlobalFree(dialog.hDevNames);
  };
  // Covers Cancel as well as Apply, which closes the dialog without asking for a print.
  if (dialog.dwResultAction != PD_RESULT_PRINT) {
    release();
    return kCancelled;
  }
  std::wstring device, port;
  if (const auto *names = static_cast<const DEVNAMES *>(::GlobalLock(dialog.hDevNames))) {
    // The offsets in DEVNAMES count characters and not bytes, so they are added to a WCHAR
    // pointer.
    const auto *text = reinterpret_cast<const WCHAR *>(names);
    device = text + names->wDeviceOffset;
    port = text + names->wOutputOffset;
    ::GlobalUnlock(dialog.hDevNames);
  }
  bool landscape = false;
  if (const auto *mode = static_cast<const DEVMODEW *>(::GlobalLock(dialog.hDevMode))) {
    // The orientation is meaningful only when its bit is set in dmFields; without it the page
    // stays upright.
    landscape = (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
    ::GlobalUnlock(dialog.hDevMode);
  }
  release();
  const std::optional<aur::platform::gdi::PrinterDevice> printer = aur::platform::gdi::FindPrinter(device);
  if (!printer)
    return E_FAIL;
  aur::html::PrintJob job;
  job.title = aur::WideToUtf8String(GetTitle());
  if (job.title.empty())
    job.title = "Page";
  job.copies = static_cast<int>(dialog.nCopies);
  job.landscape = landscape;
  // Without a page range from the user the job keeps its own default pages.
  if ((dialog.Flags & PD_PAGENUMS) && dialog.nPageRanges > 0) {
    job.fromPage = static_cast<int>(range.nFromPage);
    job.toPage = static_cast<int>(range.nToPage);
  }
  // Pixels to millimetres: 4960 pixels at 600 dpi are 4960 * 25.4 / 600, about 210 mm. A
  // resolution of zero gives 0 instead of a division by zero.
  const auto mm = [&](int pixels, int dpi) { return dpi > 0 ? pixels * 25.4 / dpi : 0.0; };
  job.widthMm = mm(printer->physicalWidth, printer->dpiX);
  job.heightMm = mm(printer->physicalHeight, printer->dpiY);
  job.leftMm = mm(printer->offsetX, printer->dpiX);
  job.topMm = mm(printer->offsetY, printer->dpiY);
  // The right and bottom margins are what remains of the sheet: 4960 wide with an offset of 100
  // and 4760 printable leaves 100 pixels.
  job.rightMm = mm(printer->physicalWidth - printer->offsetX - printer->printableWidth, printer->dpiX);
  job.bottomMm = mm(printer->physicalHeight - printer->offsetY - printer->printableHeight, printer->dpiY);
  if (printer->toFile) {
    // For a printer that prints to a file, the port name is used as the path of that file.
    job.file = aur::WideToUtf8String(port);
  } else {
    // The engine writes the PDF to a file of our own, which the print server then takes.
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/aur-print-XXXXXX.pdf";
    // The 4 is the length of ".pdf", so that the six X before it are replaced. The call writes the
    // final name into the string and creates the file, which keeps the name taken after the
    // descriptor is closed.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
      return E_FAIL;
    ::close(fd);
    job.file = name;
    job.printer = aur::WideToUtf8String(device);
  }
  // Exec tested the view before the dialog opened, but the dialog runs its own message loop, so
  // the view is tested again before use.
  if (!m_view)
    return E_FAIL;
  m_view->Print(job);
  return S_OK;
}

HRESULT CAurHTML::PrintDocument()
{
  return Exec(nullptr, 6, 1, nullptr, nullptr);
}
HRESULT CAurHTML::PrintPreview()
{
  // Takes the same path as PrintDocument: the print dialog opens and the job is printed.
  return Exec(nullptr, 7, 1, nullptr, nullptr);
}

bool CAurHTML::QueryCommandState(UINT id)
{
  // The engine answers no state for its overwrite command; the page keeps it.
  if (id == 2314 && m_view)
    return Script("window.__aurOverwrite===true").value_or("") == "true";
  // An id without an entry in the name table, such as 2247, answers false without asking the page.
  const std::string name = aur::WideToUtf8String(GetCommandName(id));
  if (name.empty() || !m_view)
    return false;
  const std::optional<std::string> answer =
      Script("document.queryCommandState(" + aur::html::JsStringLiteral(name) + ")");
  return answer && *answer == "true";
}

bool CAurHTML::QueryCommandEnabled(UINT id)
{
  const std::string name = aur::WideToUtf8String(GetCommandName(id));
  if (name.empty() || !m_view)
    return false;
  // The engine is asked about its own commands and the document about the rest. No answer counts
  // as not enabled.
  if (EngineCommand(id)) {
    const std::optional<bool> can = m_view->CanExecuteEditingCommand(name);
    return can && *can;
  }
  const std::optional<std::string> answer =
      Script("document.queryCommandEnabled(" + aur::html::JsStringLiteral(name) + ")");
  return answer && *answer == "true";
}

aur::tstring CAurHTML::QueryCommandValue(UINT id)
{
  const std::string name = aur::WideToUtf8String(GetCommandName(id));
  if (name.empty() || !m_view)
    return {};
  // The small wrapper lets only strings out of the page; a boolean or a number becomes null.
  const std::optional<std::string> answer =
      Script("(function(){var v=document.queryCommandValue(" + aur::html::JsStringLiteral(name) +
             ");return typeof v==='string'?v:null;})()");
  return answer ? aur::Utf8ToWide(*answer) : aur::tstring();
}
