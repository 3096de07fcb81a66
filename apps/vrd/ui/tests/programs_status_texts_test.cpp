// The built programs that show gateway statuses to the user each carry every text of the
// gateway status table, so that a status reads as its text and never as a raw code.
#include "framework/text.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Message
{
  DWORD id;
  std::wstring text;
};

// The table's source: "MessageId=" lines, each text up to its line ".".
std::vector<Message> ReadTable(const std::string &path)
{
  std::vector<Message> messages;
  std::ifstream in(path);
  std::string line;
  bool inText = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("MessageId=", 0) == 0) {
      messages.push_back({static_cast<DWORD>(std::stoul(line.substr(10), nullptr, 0)), L""});
    } else if (line.rfind("Language=", 0) == 0) {
      inText = true;
    } else if (inText && line == ".") {
      inText = false;
    } else if (inText && !messages.empty()) {
      messages.back().text += aur::Utf8ToWideString(line) + L"\r\n";
    }
  }
  return messages;
}

TEST(ProgramStatusTexts, EveryProgramThatShowsStatusesHasEveryText)
{
  const std::vector<Message> table = ReadTable(GATEWAY_STATUS_TABLE);
  ASSERT_GE(table.size(), 16u) << GATEWAY_STATUS_TABLE;
  for (const char *program : {PROGRAM_VRD, PROGRAM_OSTREL, PROGRAM_KT6CONFIG, PROGRAM_BUSPROBE}) {
    SCOPED_TRACE(program);
    HMODULE module =
        LoadLibraryExW(aur::Utf8ToWideString(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << GetLastError();
    for (const Message &message : table) {
      wchar_t buffer[512] = {};
      const DWORD length =
          FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, message.id,
                         MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 512, nullptr);
      EXPECT_EQ(std::wstring(buffer, length), message.text) << std::hex << message.id;
    }
    FreeLibrary(module);
  }
}

} // namespace
