/*
 * Parses a resource script from the preprocessor's tokens and adds each resource to the set once
 * its statement has been read. Parse repeats Statement, which deals with LANGUAGE, STRINGTABLE and
 * the ignored statements directly; otherwise it reads a name and passes it to Resource, which
 * picks the parser by type. language_ is the script-wide default: each resource copies it into a
 * local that its own LANGUAGE option may change. The helpers peek to decide and consume only what
 * belongs to them, and syntax errors leave through Fail as exceptions carrying a token's position.
 */
#include "script_parser.h"

#include "byte_writer.h"
#include "dialog_resource.h"
#include "expression.h"
#include "image_files.h"
#include "message_compiler.h"
#include "platform/kernel/utf.h"
#include "version_resource.h"

#include <algorithm>
#include <functional>

namespace aur::rc {

namespace {

// Child and visible are implied for every control, shorthand or CONTROL; a script removes one with
// NOT in its style.
constexpr uint32_t kChild = 0x40000000;   // WS_CHILD
constexpr uint32_t kVisible = 0x10000000; // WS_VISIBLE
constexpr uint32_t kTabStop = 0x00010000; // WS_TABSTOP
constexpr uint32_t kGroup = 0x00020000;   // WS_GROUP
constexpr uint32_t kBorder = 0x00800000;  // WS_BORDER
// Applies to a dialog without a STYLE statement. The three bits make 0x80880000.
constexpr uint32_t kDefaultDialogStyle =
    0x80000000 | 0x00800000 | 0x00080000; // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr uint32_t kCaption = 0x00C00000; // WS_CAPTION
// Tells Windows that font fields follow in the template, so Dialog derives hasFont from this bit.
constexpr uint32_t kSetFont = 0x00000040; // DS_SETFONT

// Dialog templates refer to these system window classes by number instead of by name.
enum : uint16_t
{
  kButton = 0x80,
  kEdit = 0x81,
  kStatic = 0x82,
  kListBox = 0x83,
  kScrollBar = 0x84,
  kComboBox = 0x85,
};

struct Shorthand
{
  const char *keyword;
  uint16_t windowClass;
  // Combined with kChild | kVisible when used: DEFPUSHBUTTON gives 0x50010001.
  uint32_t style;
  // When false, the statement starts with the control id, as in EDITTEXT or SCROLLBAR.
  bool hasText;
};

// The control statements other than CONTROL, with the class and styles each implies.
constexpr Shorthand kShorthands[] = {
    {"LTEXT", kStatic, 0x0000 | kGroup, true},
    {"RTEXT", kStatic, 0x0002 | kGroup, true},
    {"CTEXT", kStatic, 0x0001 | kGroup, true},
    {"PUSHBUTTON", kButton, 0x0000 | kTabStop, true},
    {"DEFPUSHBUTTON", kButton, 0x0001 | kTabStop, true},
    {"PUSHBOX", kButton, 0x000A | kTabStop, true},
    {"CHECKBOX", kButton, 0x0002 | kTabStop, true},
    {"AUTOCHECKBOX", kButton, 0x0003 | kTabStop, true},
    {"RADIOBUTTON", kButton, 0x0004 | kTabStop, true},
    {"AUTORADIOBUTTON", kButton, 0x0009 | kTabStop, true},
    {"STATE3", kButton, 0x0005 | kTabStop, true},
    {"AUTO3STATE", kButton, 0x0006 | kTabStop, true},
    {"GROUPBOX", kButton, 0x0007, true},
    {"EDITTEXT", kEdit, 0x0000 | kBorder | kTabStop, false},
    {"COMBOBOX", kComboBox, 0x0001 | kTabStop, false},
    {"LISTBOX", kListBox, 0x0001 | kBorder, false},
    {"SCROLLBAR", kScrollBar, 0x0000, false},
    {"ICON", kStatic, 0x0003, true},
};

// Leftovers of 16-bit Windows: accepted so that old scripts parse, then dropped by
// ResourceOptions.
const char *const kMemoryFlags[] = {"PRELOAD", "LOADONCALL",  "MOVEABLE", "FIXED",    "PURE",
                                    "IMPURE",  "DISCARDABLE", "SHARED",   "NONSHARED"};

// Listed so that Resource can reject them. Without this table such a word would pass as a
// user-defined type name and give a resource Windows does not recognise.
const char *const kUnsupported[] = {"MENU",    "MENUEX",   "ACCELERATORS", "TOOLBAR",    "FONT",
                                    "FONTDIR", "DLGINIT",  "TEXTINCLUDE",  "DESIGNINFO", "ANICURSOR",
                                    "ANIICON", "PLUGPLAY", "VXD",          "DLGINCLUDE", "GUIDELINES"};

// Turns each char into one unit without decoding, so it is right for ASCII only.
std::wstring Widen(const std::string &ascii)
{
  return std::wstring(ascii.begin(), ascii.end());
}

// Matches without regard to case, so "Button" and "BUTTON" both give 0x80. The ordinal is left
// untouched when nothing matches.
bool PredefinedClass(const std::wstring &name, uint16_t &ordinal)
{
  static const std::pair<const wchar_t *, uint16_t> kClasses[] = {
      {L"BUTTON", kButton},   {L"EDIT", kEdit},           {L"STATIC", kStatic},
      {L"LISTBOX", kListBox}, {L"SCROLLBAR", kScrollBar}, {L"COMBOBOX", kComboBox}};
  for (const auto &[className, value] : kClasses)
    if (platform::CompareNoCase(name, className) == 0) {
      ordinal = value;
      return true;
    }
  return false;
}

bool IsOneOf(const Token &token, const char *const *words, size_t count)
{
  for (size_t i = 0; i < count; ++i)
    if (token.IsWord(words[i]))
      return true;
  return false;
}

} // namespace

CScriptParser::CScriptParser(CPreprocessor &in, CResourceSet &out) : in_(in), out_(out) {}

// Always throws. Callers depend on that: NameOrId, for one, ends with this call and has no value
// to return after it.
void CScriptParser::Fail(const Token &at, const std::string &message)
{
  throw CompileError(at.where, message);
}

std::string CScriptParser::Describe(const Token &token)
{
  switch (token.kind) {
  case TokenKind::End:
    return "end of file";
  case TokenKind::String:
    return "string \"" + platform::Utf16ToUtf8(token.units) + "\"";
  default:
    return "'" + token.text + "'";
  }
}

// The first error ends the parse by exception; there is no recovery to a later statement.
void CScriptParser::Parse()
{
  while (!in_.Peek().IsEnd())
    Statement();
}

void CScriptParser::Statement()
{
  const Token &token = in_.Peek();
  // These keywords are tested before a name is read, so none of them can serve as an unquoted
  // resource name.
  if (token.IsWord("LANGUAGE")) {
    in_.Next();
    // Changes the default for the statements that follow; resources already added keep their
    // language.
    language_ = LanguageStatement();
    return;
  }
  if (token.IsWord("STRINGTABLE")) {
    const SourcePosition where = in_.Next().where;
    StringTable(where);
    return;
  }
  if (token.IsWord("VERSION") || token.IsWord("CHARACTERISTICS")) {
    in_.Next();
    // The value is parsed only to move past it.
    Number("a number");
    return;
  }
  // Copied before NameOrId consumes the token, so that errors and duplicates point at the start of
  // the statement.
  const SourcePosition where = token.where;
  ResourceId name = NameOrId("resource name");
  Resource(std::move(name), where);
}

uint16_t CScriptParser::LanguageStatement()
{
  const Token at = in_.Peek();
  const uint32_t primary = Number("primary language");
  ExpectComma("the sub-language");
  const uint32_t sub = Number("sub-language");
  // A language id has 10 bits for the primary language and 6 for the sub-language: 9, 1 becomes (1
  // << 10) | 9 = 0x409. Larger values would spill into the other part or be cut off.
  if (primary > 0x3FF || sub > 0x3F)
    Fail(at, "language " + std::to_string(primary) + ", " + std::to_string(sub) + " is out of range");
  return static_cast<uint16_t>((sub << 10) | primary);
}

ResourceId CScriptParser::NameOrId(const char *what)
{
  const Token &token = in_.Peek();
  if (token.kind == TokenKind::String) {
    // The copy keeps the position for the message, as Text consumes the token before the name can
    // be tested.
    const Token at = token;
    std::wstring name = Text(what);
    if (name.empty())
      Fail(at, std::string("empty ") + what);
    return ResourceId::Name(std::move(name));
  }
  if (token.kind == TokenKind::Word) {
    // A block keyword here means that the name was left out; taking it as a name would move the
    // error to a later, misleading place.
    if (token.IsWord("BEGIN") || token.IsWord("END"))
      Fail(token, std::string(what) + " expected, found " + Describe(token));
    return ResourceId::Name(Widen(in_.Next().text));
  }
  // Besides a plain number, these are the tokens that may open an expression, so (100 + 1) works
  // as an id. A negative result fails the range test, because Number returns it as a large
  // unsigned value.
  if (token.kind == TokenKind::Number || token.IsPunct("(") || token.IsPunct("-") || token.IsPunct("~")) {
    const Token at = token;
    const uint32_t value = Number(what);
    if (value > 0xFFFF)
      Fail(at, std::string(what) + " " + std::to_string(value) + " is not between 0 and 65535");
    return ResourceId::Number(static_cast<uint16_t>(value));
  }
  Fail(token, std::string(what) + " expected, found " + Describe(token));
}

std::wstring CScriptParser::Text(const char *what)
{
  if (in_.Peek().kind != TokenKind::String)
    Fail(in_.Peek(), std::string(what) + " expected, found " + Describe(in_.Peek()));
  std::wstring text;
  // Adjacent strings join, as in C.
  while (in_.Peek().kind == TokenKind::String)
    text += in_.Next().units;
  return text;
}

// Rejects tokens that cannot start a number here, so that the message names the operand that was
// expected. The result is cut to 32 bits: -1 comes back as 0xFFFFFFFF, and callers do their own
// range checks.
uint32_t CScriptParser::Number(const char *what)
{
  const Token &token = in_.Peek();
  if (token.IsEnd() || token.kind == TokenKind::String || token.IsPunct(","))
    Fail(token, std::string(what) + " expected, found " + Describe(token));
  return static_cast<uint32_t>(ParseExpression(in_).value);
}

int16_t CScriptParser::Coordinate(const char *what)
{
  const Token at = in_.Peek();
  // Number returns unsigned bits, so the cast to int32_t restores the sign before the test. Both
  // signed and unsigned 16-bit spellings pass: -5 stays -5, and 65535 is stored as -1.
  const int64_t value = static_cast<int32_t>(Number(what));
  if (value < -32768 || value > 65535)
    Fail(at, std::string(what) + " " + std::to_string(value) + " does not fit in 16 bits");
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// Reads a chain of terms joined by '|', each optionally preceded by NOT. With 0x50000000 implied,
// "NOT 0x10000000 | 0x2" yields 0x40000002.
uint32_t CScriptParser::Style(uint32_t initial)
{
  // Terms are applied in turn: "A | NOT B" sets A and clears B from the implied style.
  uint32_t style = initial;
  for (;;) {
    bool negate = false;
    if (in_.Peek().IsWord("NOT")) {
      in_.Next();
      negate = true;
    }
    const Token &token = in_.Peek();
    if (token.IsEnd() || token.kind == TokenKind::String || token.IsPunct(","))
      Fail(token, "style expected, found " + Describe(token));
    // StyleTerm mode reads a single term, leaving the '|' to this loop. A NOT therefore affects
    // just the term after it and not the rest of the chain.
    const uint32_t term = static_cast<uint32_t>(ParseExpression(in_, ExpressionMode::StyleTerm).value);
    style = negate ? style & ~term : style | term;
    if (!in_.Peek().IsPunct("|"))
      return style;
    in_.Next();
  }
}

// Doubles as the test for optional operands: the result tells the caller whether another one
// follows. Where commas are merely tolerated, the result is ignored.
bool CScriptParser::AcceptComma()
{
  if (!in_.Peek().IsPunct(","))
    return false;
  in_.Next();
  return true;
}

void CScriptParser::ExpectComma(const char *before)
{
  if (!AcceptComma())
    Fail(in_.Peek(), std::string("',' expected before ") + before + ", found " + Describe(in_.Peek()));
}

void CScriptParser::ExpectBegin(const char *what)
{
  const Token token = in_.Next();
  if (!token.IsWord("BEGIN") && !token.IsPunct("{"))
    Fail(token, std::string("BEGIN expected to open ") + what + ", found " + Describe(token));
}

// Leaves the closing token in place, so each loop over AtEnd is followed by a Next that consumes
// it. End of input throws instead of returning false, which keeps an unclosed block from looping
// forever.
bool CScriptParser::AtEnd()
{
  const Token &token = in_.Peek();
  if (token.IsEnd())
    Fail(token, "END expected, found end of file");
  return token.IsWord("END") || token.IsPunct("}");
}

// Accepts the options in any order and number, stopping at the first other token. Only LANGUAGE
// has an effect: it writes the caller's local, so the script's default stays as it was, and the
// last one wins.
void CScriptParser::ResourceOptions(uint16_t &language)
{
  for (;;) {
    const Token &token = in_.Peek();
    if (IsOneOf(token, kMemoryFlags, std::size(kMemoryFlags))) {
      in_.Next();
    } else if (token.IsWord("LANGUAGE")) {
      in_.Next();
      language = LanguageStatement();
    } else if (token.IsWord("CHARACTERISTICS") || token.IsWord("VERSION")) {
      in_.Next();
      Number("a number");
    } else {
      return;
    }
  }
}

// Returns the contents and sets path to the file actually found. The name may be a bare word or a
// run of adjacent strings, which are joined.
std::string CScriptParser::ReadDataFile(std::string &path)
{
  const Token token = in_.Next();
  std::string name;
  if (token.kind == TokenKind::String)
    name = token.wide ? platform::Utf16ToUtf8(token.units) : token.bytes;
  else if (token.kind == TokenKind::Word)
    name = token.text;
  else
    Fail(token, "file name expected, found " + Describe(token));
  while (in_.Peek().kind == TokenKind::String && token.kind == TokenKind::String) {
    const Token more = in_.Next();
    name += more.wide ? platform::Utf16ToUtf8(more.units) : more.bytes;
  }
  // Scripts often use Windows separators; the search works with forward slashes.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.find('\0') != std::string::npos)
    Fail(token, "bad file name");
  // The folder of the file holding the statement is searched before the include folders, so a
  // script included from elsewhere finds the data beside it.
  std::vector<std::string> folders{FolderOf(token.where.file)};
  folders.insert(folders.end(), in_.IncludeFolders().begin(), in_.IncludeFolders().end());
  path = FindFile(in_.Source(), name, folders);
  if (path.empty())
    Fail(token, "cannot find file '" + name + "'");
  std::string contents;
  if (!in_.Source().Read(path, contents))
    Fail(token, "cannot read file '" + path + "'");
  // Each path is recorded once, in order of first use, however many resources read it.
  if (std::find(dataFiles_.begin(), dataFiles_.end(), path) == dataFiles_.end())
    dataFiles_.push_back(path);
  return contents;
}

// Reads a braced or BEGIN/END list of strings and numbers into bytes and consumes the closing
// token. Resource uses it for inline data and Dialog for a control's extra data.
std::vector<uint8_t> CScriptParser::RawData()
{
  ExpectBegin("the data");
  CByteWriter out;
  while (!AtEnd()) {
    const Token &token = in_.Peek();
    if (token.kind == TokenKind::String) {
      const Token string = in_.Next();
      // A wide string contributes its 16-bit units, a narrow one its bytes as they are.
      if (string.wide)
        out.Units(string.units);
      else
        out.Bytes(string.bytes.data(), string.bytes.size());
    } else {
      const Value value = ParseExpression(in_);
      // A number is 16 bits unless written with an L suffix.
      if (value.isLong)
        out.U32(static_cast<uint32_t>(value.value));
      else
        out.U16(static_cast<uint16_t>(value.value));
    }
    // Commas between items are optional, and one before END is accepted.
    AcceptComma();
  }
  in_.Next();
  return out.Take();
}

void CScriptParser::Resource(ResourceId name, const SourcePosition &where)
{
  const Token type = in_.Next();
  uint16_t language = language_;
  ResourceId typeId;
  if (type.kind == TokenKind::Word) {
    // VERSIONINFO and DIALOGEX branch off before ResourceOptions because their operands are
    // ordered differently: the first mixes options with its fixed fields, the second starts with
    // coordinates.
    if (type.IsWord("VERSIONINFO"))
      return VersionInfo(name, where);
    if (type.IsWord("DIALOGEX"))
      return Dialog(name, where);
    if (type.IsWord("DIALOG"))
      Fail(type, "DIALOG templates are not supported: write DIALOGEX");
    if (type.IsWord("ICON") || type.IsWord("CURSOR")) {
      ResourceOptions(language);
      return Icon(name, where, language, type.IsWord("CURSOR"));
    }
    if (type.IsWord("MESSAGETABLE")) {
      ResourceOptions(language);
      return MessageTable(name, where, language);
    }
    if (type.IsWord("BITMAP")) {
      ResourceOptions(language);
      std::string path;
      // Kept so that a malformed bitmap is reported at its file name, while the resource itself
      // carries the position of the statement.
      const Token at = in_.Peek();
      const std::string contents = ReadDataFile(path);
      out_.Add({ResourceId::Number(kTypeBitmap), name, language, BitmapResource(contents, at.where), where});
      return;
    }
    if (IsOneOf(type, kUnsupported, std::size(kUnsupported)))
      Fail(type, type.text + " resources are not supported");
    // One of these words shows that the type is missing. Without the test it would become a named
    // type in the branch below.
    if (type.IsWord("BEGIN") || type.IsWord("END") || type.IsWord("LANGUAGE") || type.IsWord("STRINGTABLE"))
      Fail(type, "resource type expected after " + name.Describe() + ", found " + Describe(type));
    // Words with a numeric type of their own are mapped to it; another word, such as PNG, becomes
    // a type of that name.
    if (type.IsWord("RCDATA"))
      typeId = ResourceId::Number(kTypeRcData);
    else if (type.IsWord("HTML"))
      typeId = ResourceId::Number(kTypeHtml);
    else
      typeId = ResourceId::Name(Widen(type.text));
  } else if (type.kind == TokenKind::String) {
    if (type.units.empty())
      Fail(type, "empty resource type");
    typeId = ResourceId::Name(type.units);
  } else if (type.kind == TokenKind::Number) {
    // The type must be a single number token, not an expression, and zero is refused.
    if (type.number == 0 || type.number > 0xFFFF)
      Fail(type, "resource type " + std::to_string(type.number) + " is not between 1 and 65535");
    typeId = ResourceId::Number(static_cast<uint16_t>(type.number));
  } else {
    Fail(type, "resource type expected after " + name.Describe() + ", found " + Describe(type));
  }
  ResourceOptions(language);
  std::vector<uint8_t> data;
  // An opening token means inline data; anything else is taken as a file name, whose contents are
  // stored unchanged.
  const Token &body = in_.Peek();
  if (body.IsWord("BEGIN") || body.IsPunct("{")) {
    data = RawData();
  } else {
    std::string path;
    const std::string contents = ReadDataFile(path);
    data.assign(contents.begin(), contents.end());
  }
  out_.Add({typeId, name, language, std::move(data), where});
}

void CScriptParser::StringTable(const SourcePosition &)
{
  uint16_t language = language_;
  ResourceOptions(language);
  ExpectBegin("STRINGTABLE");
  while (!AtEnd()) {
    // Each string keeps the position of its own id, so a duplicate is reported at the entry and
    // not at the table.
    const Token at = in_.Peek();
    const uint32_t id = Number("string id");
    if (id > 0xFFFF)
      Fail(at, "string id " + std::to_string(id) + " is not between 0 and 65535");
    AcceptComma();
    std::wstring text = Text("string");
    out_.AddString(language, static_cast<uint16_t>(id), std::move(text), at.where);
  }
  in_.Next();
}

void CScriptParser::VersionInfo(const ResourceId &name, const SourcePosition &where)
{
  FixedVersion fixed;
  uint16_t language = language_;
  // Reads one to four parts, the missing ones being zero, and packs them in pairs: 1,2,3,4 gives
  // ms 0x00010002 and ls 0x00030004. A part above 65535 would run into its neighbour.
  auto version = [&](uint32_t &ms, uint32_t &ls) {
    uint32_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const Token at = in_.Peek();
      parts[i] = Number("a version number");
      if (parts[i] > 0xFFFF)
        Fail(at, "version part " + std::to_string(parts[i]) + " is not between 0 and 65535");
      if (!AcceptComma())
        break;
    }
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
  };
  // The fixed fields and options may come in any order and may repeat, the last value winning. The
  // first other token ends the header and has to open the block.
  for (;;) {
    const Token &token = in_.Peek();
    if (token.IsWord("FILEVERSION")) {
      in_.Next();
      version(fixed.fileMS, fixed.fileLS);
    } else if (token.IsWord("PRODUCTVERSION")) {
      in_.Next();
      version(fixed.productMS, fixed.productLS);
    } else if (token.IsWord("FILEFLAGSMASK")) {
      in_.Next();
      fixed.flagsMask = Number("FILEFLAGSMASK");
    } else if (token.IsWord("FILEFLAGS")) {
      in_.Next();
      fixed.flags = Number("FILEFLAGS");
    } else if (token.IsWord("FILEOS")) {
      in_.Next();
      fixed.os = Number("FILEOS");
    } else if (token.IsWord("FILETYPE")) {
      in_.Next();
      fixed.type = Number("FILETYPE");
    } else if (token.IsWord("FILESUBTYPE")) {
      in_.Next();
      fixed.subtype = Number("FILESUBTYPE");
    } else if (token.IsWord("LANGUAGE") || token.IsWord("CHARACTERISTICS") || token.IsWord("VERSION") ||
               IsOneOf(token, kMemoryFlags, std::size(kMemoryFlags))) {
      ResourceOptions(language);
    } else {
      break;
    }
  }
  int depth = 0;
  // Parses one block's contents and calls itself for each nested BLOCK, which is why it is a
  // std::function captured by reference.
  std::function<std::vector<VersionNode>()> children = [&]() {
    std::vector<VersionNode> nodes;
    const Token opening = in_.Peek();
    // Bounds the recursion. The outermost block counts as level 1, so 16 levels pass and the 17th
    // fails; the count drops again when a block closes.
    if (++depth > 16)
      Fail(opening, "version blocks nested too deeply");
    ExpectBegin("the block");
    while (!AtEnd()) {
      const Token keyword = in_.Next();
      VersionNode node;
      node.where = keyword.where;
      if (keyword.IsWord("BLOCK")) {
        node.key = Text("block name");
        node.block = true;
        node.children = children();
      } else if (keyword.IsWord("VALUE")) {
        node.key = Text("value name");
        bool hasText = false, hasBinary = false;
        CByteWriter binary;
        AcceptComma();
        for (;;) {
          const Token &item = in_.Peek();
          // A keyword or closing token here ends the value, so a VALUE may have no data at all or
          // a comma after its last item.
          if (item.IsWord("VALUE") || item.IsWord("BLOCK") || item.IsWord("END") || item.IsPunct("}") ||
              item.IsEnd())
            break;
          if (item.kind == TokenKind::String) {
            // Strings separated by commas are appended to one another with nothing in between,
            // just as adjacent ones are.
            node.textValue += Text("value");
            hasText = true;
          } else {
            const Value value = ParseExpression(in_);
            if (value.isLong)
              binary.U32(static_cast<uint32_t>(value.value));
            else
              binary.U16(static_cast<uint16_t>(value.value));
            hasBinary = true;
          }
          if (!AcceptComma())
            break;
        }
        // A version node is marked as either text or binary, so one value cannot hold both.
        if (hasText && hasBinary)
          Fail(keyword, "value \"" + platform::Utf16ToUtf8(node.key) + "\" mixes text and numbers");
        // A value without items counts as empty text, since only a number sets hasBinary.
        node.text = !hasBinary;
        node.binary = binary.Take();
        // "1.0.0.0\0" is common in scripts: the value gets its terminator anyway.
        while (!node.textValue.empty() && node.textValue.back() == 0)
          node.textValue.pop_back();
      } else {
        Fail(keyword, "BLOCK or VALUE expected, found " + Describe(keyword));
      }
      nodes.push_back(std::move(node));
    }
    in_.Next();
    --depth;
    return nodes;
  };
  std::vector<VersionNode> nodes = children();
  out_.Add({ResourceId::Number(kTypeVersion), name, language, VersionResource(fixed, nodes, where), where});
}

void CScriptParser::Dialog(const ResourceId &name, const SourcePosition &where)
{
  DialogDefinition dialog;
  uint16_t language = language_;
  dialog.x = Coordinate("x");
  ExpectComma("y");
  dialog.y = Coordinate("y");
  ExpectComma("the width");
  dialog.cx = Coordinate("width");
  ExpectComma("the height");
  dialog.cy = Coordinate("height");
  if (AcceptComma())
    dialog.helpId = Number("help id");

  // Wraps NameOrId for MENU and CLASS, which take either a name or a number up to 65535.
  auto nameOrOrdinal = [&](const char *what) {
    NameOrOrdinal value;
    ResourceId id = NameOrId(what);
    value.isOrdinal = !id.named;
    value.ordinal = id.id;
    value.name = id.name;
    return value;
  };
  bool styled = false, captioned = false, font = false;
  for (;;) {
    const Token &token = in_.Peek();
    if (token.IsWord("STYLE")) {
      in_.Next();
      dialog.style = Style(0);
      styled = true;
    } else if (token.IsWord("EXSTYLE")) {
      in_.Next();
      dialog.exStyle = Style(0);
    } else if (token.IsWord("CAPTION")) {
      in_.Next();
      dialog.caption = Text("caption");
      captioned = true;
    } else if (token.IsWord("FONT")) {
      const Token at = in_.Next();
      const uint32_t size = Number("point size");
      ExpectComma("the typeface");
      dialog.typeface = Text("typeface");
      // The values after the typeface are optional from the right: italic needs a weight before
      // it, and a character set needs both.
      uint32_t weight = 0, italic = 0, charset = 1;
      if (AcceptComma()) {
        weight = Number("weight");
        if (AcceptComma()) {
          italic = Number("italic");
          if (AcceptComma())
            charset = Number("character set");
        }
      }
      // Tested before the narrowing casts below; otherwise a point size of 65546 would silently
      // become 10.
      if (size > 0xFFFF || weight > 0xFFFF || italic > 0xFF || charset > 0xFF)
        Fail(at, "FONT value out of range");
      dialog.pointSize = static_cast<uint16_t>(size);
      dialog.weight = static_cast<uint16_t>(weight);
      dialog.italic = static_cast<uint8_t>(italic);
      dialog.charset = static_cast<uint8_t>(charset);
      font = true;
    } else if (token.IsWord("MENU")) {
      in_.Next();
      dialog.menu = nameOrOrdinal("menu name");
    } else if (token.IsWord("CLASS")) {
      in_.Next();
      dialog.windowClass = nameOrOrdinal("class name");
    } else if (token.IsWord("LANGUAGE") || token.IsWord("CHARACTERISTICS") || token.IsWord("VERSION") ||
               IsOneOf(token, kMemoryFlags, std::size(kMemoryFlags))) {
      ResourceOptions(language);
    } else {
      break;
    }
  }
  // The style is settled only after the loop because STYLE overwrites the field and may come after
  // CAPTION or FONT. Adding their bits inside the loop would lose them in that case.
  if (!styled)
    dialog.style = kDefaultDialogStyle;
  if (captioned)
    dialog.style |= kCaption;
  if (font)
    dialog.style |= kSetFont;
  // Taken from the style bit and not from the FONT statement: STYLE 0x48 sets the bit by itself,
  // and the template then needs its font fields even without a FONT statement.
  dialog.hasFont = (dialog.style & kSetFont) != 0;

  ExpectBegin("the dialog's controls");
  while (!AtEnd()) {
    const Token keyword = in_.Next();
    DialogControl control;
    control.where = keyword.where;
    // A title is a string, a bare word taken as a name, or a number that refers to a resource, as
    // an ICON control uses to pick its image.
    auto text = [&]() {
      NameOrOrdinal value;
      const Token &token = in_.Peek();
      if (token.kind == TokenKind::String) {
        value.name = Text("control text");
      } else if (token.kind == TokenKind::Word) {
        value.name = Widen(in_.Next().text);
      } else {
        const Token at = token;
        const uint32_t ordinal = Number("control text");
        if (ordinal > 0xFFFF)
          Fail(at, "resource id " + std::to_string(ordinal) + " is not between 0 and 65535");
        value.isOrdinal = true;
        value.ordinal = static_cast<uint16_t>(ordinal);
      }
      return value;
    };
    // Returns false only when the size may be left out and no comma follows y. The width and
    // height are then not assigned.
    auto rectangle = [&](bool sizeOptional) {
      control.x = Coordinate("x");
      ExpectComma("y");
      control.y = Coordinate("y");
      if (sizeOptional && !in_.Peek().IsPunct(","))
        return false;
      ExpectComma("the width");
      control.cx = Coordinate("width");
      ExpectComma("the height");
      control.cy = Coordinate("height");
      return true;
    };
    // Reads the optional operands that end a shorthand statement. The given style starts from the
    // implied bits, so it adds to them unless NOT clears some.
    auto tail = [&](uint32_t implied) {
      // [, style [, extended style [, help id]]]
      control.style = implied;
      if (AcceptComma()) {
        control.style = Style(implied);
        if (AcceptComma()) {
          control.exStyle = Style(0);
          if (AcceptComma())
            control.helpId = Number("help id");
        }
      }
    };

    if (keyword.IsWord("CONTROL")) {
      control.title = text();
      ExpectComma("the control id");
      control.id = Number("control id");
      ExpectComma("the class");
      const Token classToken = in_.Next();
      uint16_t ordinal = 0;
      if (classToken.kind == TokenKind::String || classToken.kind == TokenKind::Word) {
        const std::wstring className =
            classToken.kind == TokenKind::String ? classToken.units : Widen(classToken.text);
        if (className.empty())
          Fail(classToken, "empty class name");
        // A system class given by name is stored by its number, so "Button" and 0x80 give the same
        // control; other names are kept as text.
        if (PredefinedClass(className, ordinal)) {
          control.windowClass.isOrdinal = true;
          control.windowClass.ordinal = ordinal;
        } else {
          control.windowClass.name = className;
        }
      } else if (classToken.kind == TokenKind::Number && classToken.number <= 0xFFFF) {
        control.windowClass.isOrdinal = true;
        control.windowClass.ordinal = static_cast<uint16_t>(classToken.number);
      } else {
        Fail(classToken, "class name expected, found " + Describe(classToken));
      }
      ExpectComma("the style");
      // In CONTROL the style comes before the rectangle, unlike in the shorthand statements, so
      // tail cannot be used here.
      control.style = Style(kChild | kVisible);
      ExpectComma("x");
      rectangle(false);
      if (AcceptComma()) {
        control.exStyle = Style(0);
        if (AcceptComma())
          control.helpId = Number("help id");
      }
    } else {
      const Shorthand *shorthand = nullptr;
      for (const Shorthand &candidate : kShorthands)
        if (keyword.IsWord(candidate.keyword))
          shorthand = &candidate;
      if (!shorthand)
        Fail(keyword, "control statement expected, found " + Describe(keyword));
      control.windowClass.isOrdinal = true;
      control.windowClass.ordinal = shorthand->windowClass;
      if (shorthand->hasText) {
        control.title = text();
        ExpectComma("the control id");
      }
      control.id = Number("control id");
      ExpectComma("x");
      const bool icon = keyword.IsWord("ICON");
      // Only an ICON that stops after y makes rectangle return false. It has no further operands,
      // so it gets the implied style directly.
      if (rectangle(icon) || !icon)
        tail(shorthand->style | kChild | kVisible);
      else
        control.style = shorthand->style | kChild | kVisible;
    }
    // A block right after a control holds its creation data. RawData consumes the matching END, so
    // the next AtEnd test sees the dialog's own.
    if (in_.Peek().IsWord("BEGIN") || in_.Peek().IsPunct("{"))
      control.extra = RawData();
    dialog.controls.push_back(std::move(control));
  }
  in_.Next();
  // Added only when all controls have been read, so a syntax error leaves no partial dialog in the
  // set.
  out_.Add({ResourceId::Number(kTypeDialog), name, language, DialogResource(dialog, where), where});
}

// Splits an icon or cursor file into one resource per image plus a group resource that lists them.
// The script's name goes to the group; the images get generated ids.
void CScriptParser::Icon(const ResourceId &name, const SourcePosition &where, uint16_t language, bool cursor)
{
  std::string path;
  const Token at = in_.Peek();
  const std::string contents = ReadDataFile(path);
  const std::vector<IconImage> images = IconImages(contents, at.where, cursor);
  std::vector<uint16_t> ids;
  for (const IconImage &image : images) {
    // With the counter at 1, a file of three images takes ids 1, 2 and 3. The ids are pushed in
    // image order, because IconGroup receives the two lists side by side.
    const uint16_t id = cursor ? out_.NextCursorId(where) : out_.NextIconId(where);
    ids.push_back(id);
    out_.Add({ResourceId::Number(cursor ? kTypeCursor : kTypeIcon), ResourceId::Number(id), language,
              image.data, where});
  }
  out_.Add({ResourceId::Number(cursor ? kTypeGroupCursor : kTypeGroupIcon), name, language,
            IconGroup(images, ids, cursor), where});
}

void CScriptParser::MessageTable(const ResourceId &name, const SourcePosition &where, uint16_t language)
{
  std::string path;
  const std::string contents = ReadDataFile(path);
  // One source file can yield tables for several languages; each becomes a resource of its own
  // under the same name.
  for (auto &[tableLanguage, data] : CompileMessageTable(path, contents, language))
    out_.Add({ResourceId::Number(kTypeMessageTable), name, tableLanguage, std::move(data), where});
}

} // namespace aur::rc
