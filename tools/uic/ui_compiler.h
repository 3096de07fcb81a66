// The UI-file compiler: a text description of a control tree to the byte-coded UI file that
// the UI builder reads. The text, one statement a line ('#' starts a comment):
//   control <name> <class>    an element: a control of the class, recorded under the name
//   <key> = <integer>         an integer property of the control being described
//   <key> = "<text>"          a text property (UTF-8; \" \\ \n \t escapes)
//   end                       the control is complete and joins its parent
//   children / endchildren    the last completed control's children follow / end
// A key is a number or one of the names in ui_compiler.cpp (text, column, row, ...). The file
// ends with the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uic {

struct Diagnostic
{
  int line = 0;
  std::string message;
};

// True with the bytes in output; false with the first error (output then empty).
bool Compile(const std::string &source, std::vector<uint8_t> &output, Diagnostic &error);

} // namespace uic
