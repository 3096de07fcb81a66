/*
 * Keeps the process-wide table of modules, in which a handle is the address of a Record. A Windows
 * module name is tried against the built-in modules first and then turned into .so file names,
 * which are loaded with dlopen or mapped as data. Records count their loads, and freeing the last
 * one removes the record unless it is pinned. Queries for exports, paths and resources find the
 * Record under the table's lock. Loading a library and closing a freed one happen outside that
 * lock, because constructors and destructors may call back in and the mutex is not recursive.
 */
#include "module_table.h"

#include "builtin_modules.h"
#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "module_file.h"
#include "utf.h"
#include "winerror.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Defined by the resource compiler's output in a module that has resources.
extern "C" __attribute__((weak)) const unsigned char aur_resource_section[];

namespace aur::platform {

namespace {

// The kind decides which fields of a Record are filled: Program and Shared have dl and map,
// Builtin has builtinName but no path, DataFile has path and file but nothing to look up exports
// in.
enum class Kind
{
  Program,
  Shared,
  Builtin,
  DataFile,
};

// The address serves as the HMODULE, so a Record must not move while it is in the table. For a
// Shared record each reference stands for one dlopen count that FreeModule gives back; a pinned
// record holds one further count that is never given back.
struct Record
{
  Kind kind = Kind::Program;
  std::wstring builtinName;
  std::string path;
  void *dl = nullptr;
  const link_map *map = nullptr;
  unsigned references = 0; // LoadLibrary calls not yet freed
  bool pinned = false;     // found loaded by the system: never unloaded by us
  // Set for DataFile only; the mapping is released together with the record.
  std::unique_ptr<MappedModuleFile> file;
  ResourceSection resources;
};

HMODULE HandleOf(Record *record)
{
  return reinterpret_cast<HMODULE>(record);
}

// Falls back to the path as given when it cannot be resolved, so comparisons with a missing file
// are made on its plain text.
std::string RealPath(const std::string &path)
{
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string BaseName(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash, so that Folder plus BaseName gives the path again: "/a/b.so" yields "/a/", and
// "b.so" yields an empty string.
std::string Folder(const std::string &path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameFileName(const std::string &a, const std::string &b)
{
  return CompareNoCase(Utf8ToUtf16(a), Utf8ToUtf16(b)) == 0;
}

// There is one link map per loaded object, so comparing these pointers tells whether an address
// belongs to a given module.
const link_map *LinkMapOf(void *dl)
{
  link_map *map = nullptr;
  return dl && dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The object an address lies in, and the size of the symbol there when the object exports it.
const link_map *ObjectOf(const void *address, size_t *symbolSize = nullptr)
{
  Dl_info info;
  void *symbolEntry = nullptr;
  if (!dladdr1(address, &info, &symbolEntry, RTLD_DL_SYMENT))
    return nullptr;
  const auto *symbol = static_cast<const ElfW(Sym) *>(symbolEntry);
  // dladdr1 reports the nearest symbol at or below the address. Its size is only of use when it
  // starts exactly there; 0 stands for unknown.
  if (symbolSize)
    *symbolSize = symbol && info.dli_saddr == address ? symbol->st_size : 0;
  link_map *map = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP))
    return nullptr;
  return map;
}

void AttachSection(Record &record, const void *section, size_t symbolSize)
{
  if (!section)
    return;
  size_t size = symbolSize;
  if (size == 0) {
    // Not exported (a program's own symbol): its header says how long it is.
    uint32_t total = 0;
    std::memcpy(&total, static_cast<const unsigned char *>(section) + offsetof(res::SectionHeader, totalSize),
                sizeof total);
    size = total;
  }
  record.resources.Attach(section, size);
}

// The methods do not lock; callers hold the lock around them and while they use the Record
// returned. Program() may be called without it, since that pointer is set in the constructor and
// does not change.
class Table
{
public:
  Table()
  {
    programDl_ = dlopen(nullptr, RTLD_NOW);
    auto program = std::make_unique<Record>();
    program->kind = Kind::Program;
    program->dl = programDl_;
    program->map = LinkMapOf(programDl_);
    program->path = RealPath("/proc/self/exe");
    size_t symbolSize = 0;
    // The weak symbol is null when no loaded object defines it. It may also resolve to a section
    // exported by a shared library, which must not pass for the program's own, hence the
    // comparison of link maps.
    if (aur_resource_section && ObjectOf(aur_resource_section, &symbolSize) == program->map)
      AttachSection(*program, aur_resource_section, symbolSize);
    program_ = program.get();
    records_.push_back(std::move(program));
  }

  std::mutex lock;

  Record *Program() { return program_; }

  // Null means the program. Other handles are only compared and not dereferenced, so an invented
  // one yields null.
  Record *Find(HMODULE module)
  {
    if (!module)
      return program_;
    for (auto &record : records_)
      if (HandleOf(record.get()) == module)
        return record.get();
    return nullptr;
  }

  // The record is made at the first request and then kept, so a built-in module has the same
  // handle for the whole run. The name is compared exactly and must be the one FindBuiltinModule
  // returned.
  Record *Builtin(std::wstring_view canonical)
  {
    for (auto &record : records_)
      if (record->kind == Kind::Builtin && record->builtinName == canonical)
        return record.get();
    auto record = std::make_unique<Record>();
    record->kind = Kind::Builtin;
    record->builtinName = canonical;
    records_.push_back(std::move(record));
    return records_.back().get();
  }

  // dlopen returns the same handle for an object that is already loaded, so the handle identifies
  // its record.
  Record *ByDl(void *dl)
  {
    for (auto &record : records_)
      if (record->kind == Kind::Shared && record->dl == dl)
        return record.get();
    return nullptr;
  }

  // The path must already be resolved, as it is compared as plain text. Without dataFiles only
  // modules loaded as images are found.
  Record *ByPath(const std::string &realPath, bool dataFiles)
  {
    for (auto &record : records_)
      if ((record->kind == Kind::Program || record->kind == Kind::Shared ||
           (dataFiles && record->kind == Kind::DataFile)) &&
          record->path == realPath)
        return record.get();
    return nullptr;
  }

  Record *Add(std::unique_ptr<Record> record)
  {
    records_.push_back(std::move(record));
    return records_.back().get();
  }

  // The record must be in the table, as the search result is used unchecked. Ownership passes to
  // the caller, who can destroy the record after releasing the lock.
  std::unique_ptr<Record> Remove(Record *record)
  {
    auto found = std::find_if(records_.begin(), records_.end(), [&](auto &r) { return r.get() == record; });
    std::unique_ptr<Record> removed = std::move(*found);
    records_.erase(found);
    return removed;
  }

  template <typename F> Record *FirstWhere(F match)
  {
    for (auto &record : records_)
      if (match(*record))
        return record.get();
    return nullptr;
  }

private:
  void *programDl_ = nullptr;
  Record *program_ = nullptr;
  std::vector<std::unique_ptr<Record>> records_;
};

// Never destroyed: modules are freed by other objects' destructors at exit (a wrapper that
// holds a library until the process ends), which may run after this file's statics are gone.
Table &TheTable()
{
  static Table *table = new Table;
  return *table;
}

std::string ProgramFolder()
{
  return Folder(TheTable().Program()->path);
}

bool IsRegularFile(const std::string &path)
{
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The resources of a shared object loaded as an image: its own exported section only, never
// one found in a library it depends on.
void AttachSharedSection(Record &record)
{
  const void *section = dlsym(record.dl, res::kSectionSymbol);
  size_t symbolSize = 0;
  if (section && ObjectOf(section, &symbolSize) == record.map)
    AttachSection(record, section, symbolSize);
}

// Takes over the dlopen count that came with dl: it becomes the first reference of a new record or
// one more of an existing record.
HMODULE AddShared(void *dl)
{
  Table &table = TheTable();
  std::lock_guard guard(table.lock);
  if (Record *existing = table.ByDl(dl)) {
    ++existing->references;
    return HandleOf(existing);
  }
  auto record = std::make_unique<Record>();
  record->kind = Kind::Shared;
  record->dl = dl;
  record->map = LinkMapOf(dl);
  record->path = RealPath(record->map && record->map->l_name ? record->map->l_name : "");
  record->references = 1;
  AttachSharedSection(*record);
  return HandleOf(table.Add(std::move(record)));
}

// With a folder only the paths given are tried; without one the program's folder comes before the
// library path. A file that exists but cannot be loaded does not end the search, it only changes
// the final error to ERROR_BAD_EXE_FORMAT.
HMODULE LoadImage(const std::vector<std::string> &candidates, bool hasFolder)
{
  std::vector<std::string> paths;
  if (hasFolder) {
    paths = candidates;
  } else {
    for (const std::string &candidate : candidates)
      paths.push_back(ProgramFolder() + candidate);
  }
  bool badFile = false;
  for (const std::string &path : paths) {
    if (!IsRegularFile(path))
      continue;
    if (void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
      return AddShared(dl);
    badFile = true;
  }
  if (!hasFolder) {
    // The library path: LD_LIBRARY_PATH, the program's run path, the system's folders.
    for (const std::string &candidate : candidates)
      if (void *dl = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
        return AddShared(dl);
  }
  SetLastError(badFile ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// A data file is not opened through dlopen, so the folders to search are gathered here, the
// program's own first.
std::vector<std::string> DataFileFolders()
{
  std::vector<std::string> folders{ProgramFolder()};
  if (const char *libraryPath = std::getenv("LD_LIBRARY_PATH")) {
    std::string rest = libraryPath;
    size_t start = 0;
    while (start <= rest.size()) {
      // Without a further colon the element ends with the string, and start then passes its size
      // and ends the loop. "/a::/b" yields "/a/" and "/b/": the elements are 0..2, the empty 3..3
      // and 4..6.
      const size_t end = std::min(rest.find(':', start), rest.size());
      // An empty element would mean the current folder, where nothing is looked for.
      if (end > start)
        folders.push_back(rest.substr(start, end - start) + "/");
      start = end + 1;
    }
  }
  for (const char *system : {"/usr/local/lib/", "/usr/lib/", "/lib/"})
    folders.emplace_back(system);
  return folders;
}

// The first candidate that is a regular file decides the result. If it cannot be opened its error
// is returned and no later candidate is tried, unlike in LoadImage.
HMODULE LoadDataFile(const std::vector<std::string> &candidates, bool hasFolder)
{
  std::vector<std::string> paths;
  if (hasFolder) {
    paths = candidates;
  } else {
    for (const std::string &folder : DataFileFolders())
      for (const std::string &candidate : candidates)
        paths.push_back(folder + candidate);
  }
  for (const std::string &path : paths) {
    if (!IsRegularFile(path))
      continue;
    // The resolved path is the key, so links and different spellings of one file lead to the same
    // record.
    const std::string real = RealPath(path);
    Table &table = TheTable();
    {
      std::lock_guard guard(table.lock);
      // A module already loaded as an image, or as data, is shared.
      if (Record *existing = table.ByPath(real, true)) {
        // The program is not counted, because FreeModule does not drop it.
        if (existing->kind != Kind::Program)
          ++existing->references;
        // FreeModule calls dlclose once per reference of a Shared record, so this reference needs
        // a dlopen count of its own. One load as image and one as data make two references and two
        // dlclose calls; without this line the first of them could unload the library while it is
        // still in use.
        if (existing->kind == Kind::Shared)
          dlopen(existing->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return HandleOf(existing);
      }
    }
    auto record = std::make_unique<Record>();
    record->kind = Kind::DataFile;
    record->path = real;
    record->references = 1;
    record->file = std::make_unique<MappedModuleFile>();
    if (DWORD error = record->file->Open(real)) {
      SetLastError(error);
      return nullptr;
    }
    if (record->file->Section())
      record->resources.Attach(record->file->Section(), record->file->SectionSize());
    std::lock_guard guard(table.lock);
    return HandleOf(table.Add(std::move(record)));
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Carries the names to look for into the dl_iterate_phdr callback and the path found back out, as
// the callback receives only one pointer.
struct SystemObject
{
  const std::vector<std::string> *candidates;
  bool hasFolder;
  std::string found;
};

// A result other than 0 ends the iteration, so the first match wins. With a folder the resolved
// paths must agree; without one the file name is enough, whatever its case.
int MatchSystemObject(dl_phdr_info *info, size_t, void *data)
{
  auto *search = static_cast<SystemObject *>(data);
  // The program itself is listed with an empty name; FindLoadedModule compares it separately.
  if (!info->dlpi_name || !*info->dlpi_name)
    return 0;
  const std::string path = info->dlpi_name;
  for (const std::string &candidate : *search->candidates) {
    if (search->hasFolder ? RealPath(path) == RealPath(candidate) : SameFileName(BaseName(path), candidate)) {
      search->found = path;
      return 1;
    }
  }
  return 0;
}

} // namespace

// Turns a Windows module name into the file names to try, in order and without duplicates.
// "sub/Foo.DLL" gives sub/libFoo.so, sub/Foo.so, sub/libfoo.so and sub/foo.so; a name already in
// lower case gives only two. The result is empty when no file name is left, as for "sub/" or ".".
std::vector<std::string> ModuleFileCandidates(std::wstring_view name)
{
  std::string text = Utf16ToUtf8(name);
  const std::string folder = Folder(text);
  std::string file = BaseName(text);
  std::vector<std::string> names;
  auto add = [&](const std::string &candidate) {
    if (!candidate.empty() && std::find(names.begin(), names.end(), folder + candidate) == names.end())
      names.push_back(folder + candidate);
  };
  // The second test takes in versioned names such as "libz.so.1". A shared object's name is used
  // as it is, with no other spelling tried.
  const bool sharedObject = (file.size() > 3 && file.compare(file.size() - 3, 3, ".so") == 0) ||
                            file.find(".so.") != std::string::npos;
  if (sharedObject) {
    add(file);
    return names;
  }
  std::string stem = file;
  if (stem.size() > 4 && CompareNoCase(Utf8ToUtf16(stem.substr(stem.size() - 4)), L".dll") == 0)
    stem.resize(stem.size() - 4);
  else if (!stem.empty() && stem.back() == '.')
    stem.pop_back(); // "x." means a file without extension
  if (stem.empty())
    return names;
  std::string lower = stem;
  // Only ASCII letters are changed, so the bytes of other UTF-8 characters stay intact and the
  // locale plays no part.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  add("lib" + stem + ".so");
  add(stem + ".so");
  add("lib" + lower + ".so");
  add(lower + ".so");
  return names;
}

HMODULE ProgramModule()
{
  return HandleOf(TheTable().Program());
}

HMODULE LoadModule(std::wstring_view name, ModuleLoad how)
{
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Built-in names are settled before any file is looked for, so a file of the same name is not
  // loaded in their place. A built-in module that is not present fails at once, and loading as
  // data or as image makes no difference here.
  if (std::wstring_view builtin = FindBuiltinModule(name); !builtin.empty()) {
    if (!IsBuiltinModulePresent(builtin)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    Table &table = TheTable();
    std::lock_guard guard(table.lock);
    return HandleOf(table.Builtin(builtin));
  }
  std::vector<std::string> candidates = ModuleFileCandidates(name);
  const bool hasFolder = name.find(L'/') != std::wstring_view::npos;
  // Read as data, a path names that very file first: programs carry resources too, and have
  // no extension to map.
  if (how == ModuleLoad::DataFile && hasFolder) {
    const std::string exact = Utf16ToUtf8(name);
    if (IsRegularFile(exact) && std::find(candidates.begin(), candidates.end(), exact) == candidates.end())
      candidates.insert(candidates.begin(), exact);
  }
  if (candidates.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return how == ModuleLoad::DataFile ? LoadDataFile(candidates, hasFolder) : LoadImage(candidates, hasFolder);
}

BOOL FreeModule(HMODULE module)
{
  Table &table = TheTable();
  // Declared outside the locked block, so the record is destroyed only after the lock is released
  // and dlclose has run.
  std::unique_ptr<Record> removed;
  void *dl = nullptr;
  {
    std::lock_guard guard(table.lock);
    // Find would take null for the program, but freeing a null handle has to fail.
    Record *record = module ? table.Find(module) : nullptr;
    if (!record) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // There is no load to give back here, so the call succeeds without effect. This includes a
    // pinned record that was only found by name.
    if (record->kind == Kind::Program || record->kind == Kind::Builtin || record->references == 0)
      return TRUE;
    --record->references;
    if (record->kind == Kind::Shared)
      dl = record->dl;
    // A pinned record stays in the table at zero references: a load followed by a free gives back
    // that load's dlopen count, and the handle remains valid.
    if (record->references == 0 && !record->pinned)
      removed = table.Remove(record);
  }
  // Outside the lock: unloading runs the library's destructors, which may call back in here.
  if (dl)
    dlclose(dl);
  return TRUE;
}

// Looks among the built-in modules, then at the program, then at the Shared records, and last
// among all objects in the process. It adds no reference, whichever of these matches.
HMODULE FindLoadedModule(std::wstring_view name)
{
  Table &table = TheTable();
  if (std::wstring_view builtin = FindBuiltinModule(name); !builtin.empty()) {
    if (!IsBuiltinModulePresent(builtin)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    std::lock_guard guard(table.lock);
    return HandleOf(table.Builtin(builtin));
  }
  const std::vector<std::string> candidates = ModuleFileCandidates(name);
  const bool hasFolder = name.find(L'/') != std::wstring_view::npos;
  const std::string asGiven = Utf16ToUtf8(name);
  {
    std::lock_guard guard(table.lock);
    Record *program = table.Program();
    const std::string programName = BaseName(program->path);
    // The executable usually has no extension, so for a program file "app" both "app" and
    // "APP.EXE" are accepted.
    if (hasFolder ? RealPath(asGiven) == program->path
                  : SameFileName(asGiven, programName) || SameFileName(asGiven, programName + ".exe"))
      return HandleOf(program);
    Record *found = table.FirstWhere([&](const Record &record) {
      // A file mapped only as data does not count as a loaded module.
      if (record.kind != Kind::Shared)
        return false;
      for (const std::string &candidate : candidates)
        if (hasFolder ? RealPath(candidate) == record.path : SameFileName(candidate, BaseName(record.path)))
          return true;
      return false;
    });
    if (found)
      return HandleOf(found);
  }
  // A library the system loaded with the program, or one loaded by someone else's dlopen.
  SystemObject search{&candidates, hasFolder, {}};
  dl_iterate_phdr(MatchSystemObject, &search);
  if (!search.found.empty()) {
    // RTLD_NOLOAD yields a handle only if the object is still loaded, but it does raise its count.
    // With an existing record that extra count is given back at once; otherwise the new pinned
    // record keeps it, which holds the library in memory.
    if (void *dl = dlopen(search.found.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      std::lock_guard guard(table.lock);
      if (Record *existing = table.ByDl(dl)) {
        dlclose(dl);
        return HandleOf(existing);
      }
      auto record = std::make_unique<Record>();
      record->kind = Kind::Shared;
      record->dl = dl;
      record->map = LinkMapOf(dl);
      record->path = RealPath(search.found);
      record->pinned = true;
      AttachSharedSection(*record);
      return HandleOf(table.Add(std::move(record)));
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Takes what the search needs from the record under the lock and searches after releasing it. The
// program and Shared modules are searched with dlsym, built-in ones through FindBuiltinExport.
FARPROC FindModuleProc(HMODULE module, const char *name)
{
  Table &table = TheTable();
  void *dl = nullptr;
  const link_map *map = nullptr;
  std::wstring builtin;
  {
    std::lock_guard guard(table.lock);
    Record *record = table.Find(module);
    if (!record) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (record->kind == Kind::DataFile) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // An ordinal arrives as a small number in place of the pointer, so this test must come before
    // the name is read.
    if (!name || IS_INTRESOURCE(name)) {
      // There are no export ordinals here.
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    dl = record->dl;
    map = record->map;
    builtin = record->builtinName;
  }
  // A built-in module has no dlopen handle, so its exports come from the layer's own list.
  if (!builtin.empty()) {
    if (FARPROC proc = FindBuiltinExport(builtin, name))
      return proc;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void *symbol = dl ? dlsym(dl, name) : nullptr;
  // dlsym also searches the libraries a module depends on; GetProcAddress finds only its own.
  if (!symbol || ObjectOf(symbol) != map) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

bool ModulePath(HMODULE module, std::string &path)
{
  Table &table = TheTable();
  std::lock_guard guard(table.lock);
  Record *record = table.Find(module);
  if (!record) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  if (record->kind == Kind::Builtin) {
    // A built-in module lives in the file that holds the layer.
    Dl_info info;
    // When the layer is linked into the program, the program's record is used instead, as its path
    // was already resolved from /proc/self/exe.
    if (dladdr(reinterpret_cast<const void *>(&FindBuiltinModule), &info) && info.dli_fname &&
        ObjectOf(reinterpret_cast<const void *>(&FindBuiltinModule)) != table.Program()->map) {
      path = RealPath(info.dli_fname);
      return true;
    }
    path = table.Program()->path;
    return true;
  }
  path = record->path;
  return true;
}

// Only an unknown handle fails. A module without resources succeeds with the section its record
// started with, to which nothing was attached.
bool ModuleResources(HMODULE module, ResourceSection &section)
{
  Table &table = TheTable();
  std::lock_guard guard(table.lock);
  Record *record = table.Find(module);
  if (!record) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  section = record->resources;
  return true;
}

// Expects a resolved path and passes over files mapped as data. A miss sets no last error, so the
// caller can go on to open the file itself.
bool LoadedModuleResources(const std::string &realPath, ResourceSection &section)
{
  Table &table = TheTable();
  std::lock_guard guard(table.lock);
  Record *record = table.ByPath(realPath, false);
  if (!record)
    return false;
  section = record->resources;
  return true;
}

} // namespace aur::platform
