/*
 * Converts clipboard blocks to the byte forms that X selections carry, and back. BlockToType and
 * TypeToBlock are the general entries: each first checks through FormatOfType that type and format
 * belong together, then hands the bytes to the converter for text, HTML or file lists.
 * TypesOfFormat is the one table of names, and FormatOfType searches it, so both directions agree.
 * Text passes through a wide string on which line ends are changed. Nothing is kept between calls,
 * and input that cannot be converted yields nullopt where the return type allows it.
 */
#include "selection_formats.h"

#include "platform/kernel/utf.h"
#include "shellapi.h"
#include "winuser.h"

#include <cstring>
#include <cwchar>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace aur::platform::display {

namespace {

// The text of a block of WCHARs up to its first NUL, never past its end.
std::wstring WideOf(const std::string &block)
{
  // The division drops an odd last byte, so only whole units are read.
  const size_t units = block.size() / sizeof(wchar_t);
  std::wstring text(units, L'\0');
  if (units)
    std::memcpy(text.data(), block.data(), units * sizeof(wchar_t));
  // wcsnlen is bounded by the unit count, so a block without a NUL keeps all its text.
  text.resize(wcsnlen(text.c_str(), units));
  return text;
}

// The extra unit is the terminating NUL that c_str() supplies; even empty text gives a block of
// one unit.
std::string BlockOf(const std::wstring &text)
{
  std::string block((text.size() + 1) * sizeof(wchar_t), '\0');
  std::memcpy(block.data(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return block;
}

// Only a CR directly before an LF is dropped. A lone CR stays, and "\r\r\n" becomes "\r\n".
std::wstring ToLf(const std::wstring &text)
{
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
      out.push_back(text[i]);
  return out;
}

// An LF that already follows a CR gets no second one, so "x\ny\r\n" becomes "x\r\ny\r\n" and text
// already converted passes unchanged.
std::wstring ToCrLf(const std::wstring &text)
{
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
      out.push_back(L'\r');
    out.push_back(text[i]);
  }
  return out;
}

// A decimal value after "Name:" in the header, -1 when not there.
long HeaderValue(const std::string &block, const char *name)
{
  const size_t at = block.find(name);
  if (at == std::string::npos)
    return -1;
  const char *start = block.c_str() + at + strlen(name);
  char *end = nullptr;
  const long value = strtol(start, &end, 10);
  // When strtol reads no digits it leaves end at start. A negative number in the header is
  // returned as it stands, and the caller refuses it along with -1.
  return end == start ? -1 : value;
}

// The fixed width of ten digits, as in 0000000105 for 105, lets HtmlToHtmlFormat know its header's
// length before it knows the offsets.
std::string Decimal10(size_t value)
{
  char text[16];
  snprintf(text, sizeof(text), "%010zu", value);
  return text;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A file: URI's local path, empty for another host or scheme.
std::string PathOfFileUri(const std::string &uri)
{
  std::string rest;
  if (uri.rfind("file:///", 0) == 0)
    rest = uri.substr(7);
  else if (uri.rfind("file://localhost/", 0) == 0)
    rest = uri.substr(16);
  else
    return {};
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // An escape is decoded only when two hex digits follow; otherwise the '%' is kept as an
    // ordinary character. "%25" gives 2 * 16 + 5 = 37, which is '%', and skipping its digits keeps
    // that result from being decoded again.
    if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // A NUL would end the name early in the list: such a URI names no file.
  return path.find('\0') == std::string::npos ? path : std::string();
}

// Escapes byte by byte, so the two UTF-8 bytes of ü become "%C3%BC". '%' is not among the plain
// characters and becomes "%25", which lets PathOfFileUri restore the same path.
std::string FileUriOf(const std::string &path)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes are taken unsigned so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       strchr("/-_.~!$&'()*+,;=:@", c) != nullptr;
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(hex[c >> 4]);
      uri.push_back(hex[c & 0xF]);
    }
  }
  return uri;
}

} // namespace

std::string UnicodeBlockToUtf8(const std::string &block)
{
  return Utf16ToUtf8(ToLf(WideOf(block)));
}

std::string UnicodeBlockToLatin1(const std::string &block)
{
  const std::wstring text = ToLf(WideOf(block));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned c = static_cast<unsigned>(text[i]);
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    // A surrogate pair is one character.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && static_cast<unsigned>(text[i + 1]) >= 0xDC00 &&
        static_cast<unsigned>(text[i + 1]) < 0xE000)
      ++i;
  }
  return out;
}

// Line ends are changed after decoding, and BlockOf adds the NUL last.
std::string Utf8ToUnicodeBlock(const std::string &utf8)
{
  return BlockOf(ToCrLf(Utf8ToUtf16(utf8)));
}

std::string Latin1ToUnicodeBlock(const std::string &latin1)
{
  std::wstring text;
  text.reserve(latin1.size());
  // The first 256 code points of Unicode are Latin-1, so widening is the whole conversion. Through
  // a signed char, 0xE9 would be extended to 0xFFE9.
  for (unsigned char c : latin1) {
    if (c == 0)
      break;
    text.push_back(static_cast<wchar_t>(c));
  }
  return BlockOf(ToCrLf(text));
}

std::optional<std::string> HtmlFormatToHtml(const std::string &block)
{
  // The offsets are checked against the text before the first NUL, so neither the terminator nor
  // any padding after it can end up in the HTML.
  const std::string text = block.substr(0, strnlen(block.c_str(), block.size()));
  const long start = HeaderValue(text, "StartHTML:");
  const long end = HeaderValue(text, "EndHTML:");
  // These tests give 0 <= start <= end <= size, which the substr below relies on. A missing field
  // arrives as -1 and fails the first of them.
  if (start < 0 || end < start || static_cast<size_t>(end) > text.size())
    return std::nullopt;
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

std::string HtmlToHtmlFormat(const std::string &given)
{
  std::string html = given;
  if (html.size() >= 2 && static_cast<unsigned char>(html[0]) == 0xFF &&
      static_cast<unsigned char>(html[1]) == 0xFE) {
    std::wstring wide;
    // Joins byte pairs with the low byte first, starting after the mark; an odd byte at the end is
    // left out.
    for (size_t i = 2; i + 1 < html.size(); i += 2)
      wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(html[i]) |
                                          (static_cast<unsigned char>(html[i + 1]) << 8)));
    html = Utf16ToUtf8(wide);
  } else if (html.size() >= 3 && html.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    html = html.substr(3);
  }
  html = html.substr(0, strnlen(html.c_str(), html.size()));
  // The fragment is what lies inside <body>, or everything when the text has no body.
  size_t fragmentStart = 0;
  size_t fragmentEnd = html.size();
  // The search takes the first "<body" and the last "</body", in lower case only. Because close
  // must lie beyond open, the fragment's length cannot wrap below zero; if either tag is
  // incomplete, the whole text stays the fragment.
  const size_t body = html.find("<body");
  if (body != std::string::npos) {
    const size_t open = html.find('>', body);
    const size_t close = html.rfind("</body");
    if (open != std::string::npos && close != std::string::npos && close > open) {
      fragmentStart = open + 1;
      fragmentEnd = close;
    }
  }
  static const char kStart[] = "<!--StartFragment-->";
  static const char kEnd[] = "<!--EndFragment-->";
  const std::string content = html.substr(0, fragmentStart) + kStart +
                              html.substr(fragmentStart, fragmentEnd - fragmentStart) + kEnd +
                              html.substr(fragmentEnd);
  // Only the length of this model is used. Its zeros take as much room as the real numbers, so it
  // gives StartHTML before the header is written: 13 + 22 + 20 + 26 + 24 = 105 bytes.
  const std::string headerModel = "Version:0.9\r\nStartHTML:0000000000\r\nEndHTML:0000000000\r\n"
                                  "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
  const size_t startHtml = headerModel.size();
  // For "<html><body><p>x</p></body></html>" the fragment starts at 105 + 12 + 20 = 137 and ends
  // at 145, and the HTML ends at 105 + 72 = 177. The closing NUL lies outside all of these
  // offsets.
  const size_t startFragment = startHtml + fragmentStart + strlen(kStart);
  const size_t endFragment = startFragment + (fragmentEnd - fragmentStart);
  const size_t endHtml = startHtml + content.size();
  return "Version:0.9\r\nStartHTML:" + Decimal10(startHtml) + "\r\nEndHTML:" + Decimal10(endHtml) +
         "\r\nStartFragment:" + Decimal10(startFragment) + "\r\nEndFragment:" + Decimal10(endFragment) +
         "\r\n" + content + std::string(1, '\0');
}

std::optional<std::string> DropFilesToUriList(const std::string &block)
{
  if (block.size() < sizeof(DROPFILES))
    return std::nullopt;
  DROPFILES header;
  std::memcpy(&header, block.data(), sizeof(header));
  // The names must begin after the header and within the block. This also keeps the subtraction
  // and the substr below in range.
  if (header.pFiles < sizeof(DROPFILES) || header.pFiles > block.size())
    return std::nullopt;
  std::vector<std::string> paths;
  if (header.fWide) {
    const size_t units = (block.size() - header.pFiles) / sizeof(wchar_t);
    std::wstring all(units, L'\0');
    if (units)
      std::memcpy(all.data(), block.data() + header.pFiles, units * sizeof(wchar_t));
    size_t at = 0;
    // An empty name ends the list, and so does the end of the data after a complete name. A name
    // without its NUL makes the whole block malformed, so no partial list is returned.
    while (at < all.size() && all[at] != L'\0') {
      const size_t end = all.find(L'\0', at);
      if (end == std::wstring::npos)
        return std::nullopt;
      paths.push_back(Utf16ToUtf8(all.substr(at, end - at)));
      at = end + 1;
    }
  } else {
    // Narrow names are not converted: their bytes go into the URIs as they are, escaped where
    // needed.
    const std::string all = block.substr(header.pFiles);
    size_t at = 0;
    while (at < all.size() && all[at] != '\0') {
      const size_t end = all.find('\0', at);
      if (end == std::string::npos)
        return std::nullopt;
      paths.push_back(all.substr(at, end - at));
      at = end + 1;
    }
  }
  if (paths.empty())
    return std::nullopt;
  std::string list;
  for (const std::string &path : paths)
    list += FileUriOf(path) + "\r\n";
  return list;
}

std::optional<std::string> UriListToDropFiles(const std::string &list)
{
  std::wstring names;
  size_t at = 0;
  bool any = false;
  // Entries end at LF with an optional CR before it, and the last one may lack both. Comments,
  // blank lines and URIs that name no local file are skipped without failing the rest of the list.
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos)
      end = list.size();
    std::string line = list.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    const std::string path = PathOfFileUri(line);
    if (path.empty())
      continue;
    names += Utf8ToUtf16(path);
    names.push_back(L'\0');
    any = true;
  }
  if (!any)
    return std::nullopt;
  // Each name already has its NUL; this one more is the empty name that ends the list.
  names.push_back(L'\0');
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::string block(sizeof(header) + names.size() * sizeof(wchar_t), '\0');
  std::memcpy(block.data(), &header, sizeof(header));
  std::memcpy(block.data() + sizeof(header), names.data(), names.size() * sizeof(wchar_t));
  return block;
}

std::vector<std::string> TypesOfFormat(unsigned format, unsigned htmlFormat)
{
  if (format == CF_UNICODETEXT)
    return {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"};
  // An htmlFormat of 0 means that the format is not registered, and it must not match a format of
  // 0.
  if (htmlFormat && format == htmlFormat)
    return {"text/html"};
  if (format == CF_HDROP)
    return {"text/uri-list"};
  return {};
}

unsigned FormatOfType(const std::string &type, unsigned htmlFormat)
{
  for (unsigned format : {unsigned(CF_UNICODETEXT), htmlFormat, unsigned(CF_HDROP)}) {
    // An unregistered HTML format is passed over, since 0 is also the answer for a type that was
    // not found.
    if (!format)
      continue;
    const std::vector<std::string> types = TypesOfFormat(format, htmlFormat);
    for (const std::string &t : types)
      if (t == type)
        return format;
  }
  return 0;
}

std::optional<std::string> BlockToType(unsigned format, const std::string &block, const std::string &type,
                                       unsigned htmlFormat, std::string &answerType)
{
  if (FormatOfType(type, htmlFormat) != format)
    return std::nullopt;
  // TEXT leaves the choice of encoding to the owner, so the answer is tagged with the type really
  // sent. The tag is set before the conversion and means nothing when nullopt comes back.
  answerType = type == "TEXT" ? "UTF8_STRING" : type;
  if (format == CF_UNICODETEXT)
    return type == "STRING" || type == "text/plain" ? UnicodeBlockToLatin1(block) : UnicodeBlockToUtf8(block);
  if (format == CF_HDROP)
    return DropFilesToUriList(block);
  return HtmlFormatToHtml(block);
}

std::optional<std::string> TypeToBlock(unsigned format, const std::string &type, const std::string &bytes,
                                       unsigned htmlFormat)
{
  if (FormatOfType(type, htmlFormat) != format)
    return std::nullopt;
  if (format == CF_UNICODETEXT)
    return type == "STRING" ? Latin1ToUnicodeBlock(bytes) : Utf8ToUnicodeBlock(bytes);
  if (format == CF_HDROP)
    return UriListToDropFiles(bytes);
  return HtmlToHtmlFormat(bytes);
}

} // namespace aur::platform::display
