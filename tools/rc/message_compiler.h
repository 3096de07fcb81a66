// Message tables from their source text, a small form of the message compiler's input:
//
//   ; a comment line
//   LanguageNames=(German=0x0407:MSG00407)      optional: names for Language= lines
//   MessageId=0xC4600100                        a full 32-bit id; empty means the previous + 1
//   SymbolicName=AUR_TIMEOUT                    optional, ignored
//   Language=English                            optional: a name, or a number such as 0x0409
//   Timeout
//   .
//
// The text runs from the line after Language= (or after MessageId= when no language is given)
// to a line holding only "."; each of its lines ends with CR LF, and inserts such as %1 are
// left for FormatMessage. Known names: Neutral (0), English (0x0409), German (0x0407), French
// (0x040C). A message without Language= is in the language of the MESSAGETABLE statement.
// Each language becomes one RT_MESSAGETABLE resource (resource_directory.h gives its layout).
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace aur::rc {

std::map<uint16_t, std::vector<uint8_t>> CompileMessageTable(const std::string &file, const std::string &text,
                                                             uint16_t defaultLanguage);

} // namespace aur::rc
