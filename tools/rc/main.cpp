// aur-rc: compiles a resource script into a C++ source that defines the module's resources.
//
//   aur-rc [-I folder]... [--depfile file] -o output.cpp script.rc
//
// A fault in the script is reported as "file:line: error: ..." and no output is written.
#include "compiler.h"
#include "diagnostics.h"
#include "section_writer.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

int Usage()
{
  std::cerr << "usage: aur-rc [-I folder]... [--depfile file] -o output.cpp script.rc\n";
  return 2;
}

std::string DepfileEscape(const std::string &path)
{
  std::string escaped;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\')
      escaped.push_back('\\');
    if (c == '$')
      escaped.push_back('$');
    escaped.push_back(c);
  }
  return escaped;
}

// Written beside the target and renamed over it, so that a failure never leaves half a file.
bool WriteFile(const std::string &path, const std::string &contents)
{
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv)
{
  std::vector<std::string> includes;
  std::string output, depfile, script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-I" && i + 1 < argc)
      includes.push_back(argv[++i]);
    else if (arg.rfind("-I", 0) == 0 && arg.size() > 2)
      includes.push_back(arg.substr(2));
    else if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (arg == "--depfile" && i + 1 < argc)
      depfile = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && script.empty())
      script = arg;
    else
      return Usage();
  }
  if (output.empty() || script.empty())
    return Usage();

  aur::rc::CDiskFileSource files;
  aur::rc::CompileResult result;
  try {
    result = aur::rc::CompileScript(files, script, includes);
  } catch (const aur::rc::CompileError &error) {
    std::cerr << error.Describe() << "\n";
    return 1;
  } catch (const std::bad_alloc &) {
    std::cerr << script << ": error: out of memory\n";
    return 1;
  }
  if (!WriteFile(output, aur::rc::SectionSource(result.section, script))) {
    std::cerr << output << ": error: cannot write the output\n";
    return 1;
  }
  if (!depfile.empty()) {
    std::string rule = DepfileEscape(output) + ":";
    for (const std::string &input : result.inputs)
      rule += " \\\n  " + DepfileEscape(input);
    rule += "\n";
    if (!WriteFile(depfile, rule)) {
      std::cerr << depfile << ": error: cannot write the dependency file\n";
      return 1;
    }
  }
  return 0;
}
