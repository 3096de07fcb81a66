// aur-uic <input.ui> -o <output>: compiles a UI-file description; errors as file:line.
#include "ui_compiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char **argv)
{
  const char *input = nullptr;
  const char *output = nullptr;
  for (int i = 1; i < argc; ++i) {
    // An -o with nothing after it fails this test and is treated as a file name, which still ends
    // in the usage message.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
      output = argv[++i];
    else if (!input)
      input = argv[i];
    else
      input = nullptr, i = argc;
  }
  // A second input file clears input and ends the loop, so it arrives here too.
  if (!input || !output) {
    std::cerr << "usage: aur-uic <input.ui> -o <output>\n";
    return 2;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << input << ": error: cannot read the file\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> bytes;
  uic::Diagnostic error;
  if (!uic::Compile(text.str(), bytes, error)) {
    std::cerr << input << ":" << error.line << ": error: " << error.message << "\n";
    return 1;
  }
  // Written beside the target and renamed, so that a failed write leaves no partial file.
  const std::string temporary = std::string(output) + ".tmp";
  {
    // The inner block closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings buffered write errors to light while the old output is still untouched. A
    // failed open is caught here too, because the stream stays in its failed state.
    if (!out.flush()) {
      std::remove(temporary.c_str());
      std::cerr << output << ": error: cannot write the file\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output) != 0) {
    std::remove(temporary.c_str());
    std::cerr << output << ": error: cannot write the file\n";
    return 1;
  }
  return 0;
}
