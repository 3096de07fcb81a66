// Clipboard blocks as other programs of an X desktop want them and back: Unicode text with
// CR LF line ends and a NUL as UTF-8 (or Latin-1) with LF; "HTML Format" with its offsets
// header as plain text/html; a CF_HDROP file list as a text/uri-list of file: URIs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace aur::platform::display {

// A CF_UNICODETEXT block (UTF-16 up to its first NUL) as UTF-8 with LF line ends.
std::string UnicodeBlockToUtf8(const std::string &block);
// The same as Latin-1 for X's STRING; characters outside it become '?'.
std::string UnicodeBlockToLatin1(const std::string &block);
// UTF-8 text (invalid sequences become U+FFFD) or Latin-1 text as a CF_UNICODETEXT block
// with CR LF line ends and its NUL.
std::string Utf8ToUnicodeBlock(const std::string &utf8);
std::string Latin1ToUnicodeBlock(const std::string &latin1);

// The HTML of an "HTML Format" block (from StartHTML to EndHTML); nullopt when the header is
// missing or its offsets lie outside the block.
std::optional<std::string> HtmlFormatToHtml(const std::string &block);
// HTML text (UTF-8, or UTF-16 with its byte-order mark as some programs give it) as an
// "HTML Format" block whose fragment is the body's content (the whole text when it has none).
std::string HtmlToHtmlFormat(const std::string &html);

// A CF_HDROP block as a text/uri-list (CR LF after each URI); nullopt for a malformed block.
std::optional<std::string> DropFilesToUriList(const std::string &block);
// The local files of a text/uri-list as a CF_HDROP block (wide names); nullopt when it names
// no local file.
std::optional<std::string> UriListToDropFiles(const std::string &list);

// The selection types (target names) a clipboard format goes out as, best first; htmlFormat is
// the registered "HTML Format". Empty for a format other clients have no type for.
std::vector<std::string> TypesOfFormat(unsigned format, unsigned htmlFormat);
// The format a type brings in, 0 for a type that is none of ours.
unsigned FormatOfType(const std::string &type, unsigned htmlFormat);
// A block of the format as the type wants it, with the type to tag the answer with; nullopt
// when the type is not one of the format's or the block does not convert.
std::optional<std::string> BlockToType(unsigned format, const std::string &block, const std::string &type,
                                       unsigned htmlFormat, std::string &answerType);
// What another client gave in a type, as a block of the format; nullopt when it does not convert.
std::optional<std::string> TypeToBlock(unsigned format, const std::string &type, const std::string &bytes,
                                       unsigned htmlFormat);

} // namespace aur::platform::display
