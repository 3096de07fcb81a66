/*
 * Turns one script into section bytes by chaining the preprocessor, the parser, the resource set
 * and the section writer. The parser works on the preprocessor directly, so the predefined symbols
 * must be in place before the script is opened, and the list of input files is collected only
 * after parsing.
 */
#include "compiler.h"

#include "builtin_symbols.h"
#include "preprocessor.h"
#include "resource_set.h"
#include "script_parser.h"
#include "section_writer.h"

namespace aur::rc {

CompileResult CompileScript(IFileSource &files, const std::string &script,
                            const std::vector<std::string> &includeFolders)
{
  std::vector<std::string> folders;
  for (std::string folder : includeFolders) {
    // "inc" becomes "inc/" so that a file name can be appended directly; an empty folder stays
    // empty, as "/" would mean the root.
    if (!folder.empty() && folder.back() != '/')
      folder += '/';
    folders.push_back(folder);
  }
  CPreprocessor preprocessor(files, folders);
  DefineBuiltinSymbols(preprocessor);
  preprocessor.Open(script, {script, 0});
  CResourceSet resources;
  CScriptParser parser(preprocessor, resources);
  parser.Parse();
  CompileResult result;
  result.section = BuildSection(resources.Finish());
  result.inputs = preprocessor.Files();
  result.inputs.insert(result.inputs.end(), parser.DataFiles().begin(), parser.DataFiles().end());
  return result;
}

} // namespace aur::rc
