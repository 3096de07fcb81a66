// The preferences manager: the program's preference tree, addressed by dotted names
// ("Aurik.BP.Gateway"), loaded from the registry at start-up (default, then the machine's
// hive, then the user's), with typed getters and setters that change memory only and per-value
// load, save and delete in a scope (1 the current user, 2 the machine).
//
// Each program derives its manager, builds its tree in InitialisePrefs (ending with the base
// part), creates one as CComObjectNoLock, calls Initialise, SetAppKey and Load on its main
// thread, and hands it to the application context.
#pragma once

#include "framework/aur_string.h"
#include "framework/pref_types.h"
#include "framework/tstring.h"

#include <atlcom.h>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Names are narrow, compared byte for byte. Texts handed out are new string objects that the
// caller ends with Release. An unknown name makes a getter with a result flag return false,
// one with a default return the default, a setter do nothing.
struct IPrefsMgr : IUnknown
{
  // Creating thread only; resets every value to its default and reads both hives again.
  virtual void Load() = 0;
  // Creating thread only. Writes nothing: values are stored one at a time with SaveValue.
  virtual void Save() = 0;
  virtual const cstring &GetAppKey() = 0;
  // Creating thread only.
  virtual void SetAppKey(const cstring &key) = 0;
  // prefix + "." + name.
  virtual cstring MakeName(const char *prefix, const char *name) = 0;
  // The application key + "." + name, as MakeAppName.
  cstring MakeName(const char *name) { return MakeAppName(name); }
  // The application key + "." + name.
  virtual cstring MakeAppName(const char *name) = 0;
  virtual IAurString *GetStringObject(const char *name, const tstring &defaultText) = 0;
  virtual int32_t GetIntValue(const char *name, int32_t defaultValue) = 0;
  // Left unchanged unless the stored text holds four (two) numbers.
  virtual void GetRect(const char *name, RECT *rect) = 0;
  virtual void GetPoint(const char *name, POINT *point) = 0;
  virtual bool GetDefaultInt(const char *name, int32_t *value) = 0;
  virtual bool GetDefaultString(const char *name, IAurString **text) = 0;
  // The first min(size, stored length) bytes; their count.
  virtual uint32_t GetBinary(const char *name, void *buffer, uint32_t size) = 0;
  virtual bool GetInt(const char *name, int32_t *value) = 0;
  virtual bool GetString(const char *name, IAurString **text) = 0;
  // A folder: the default (expanded) instead of an empty text, and with rejectProgramFiles
  // instead of a folder inside the programs' installation folder.
  virtual IAurString *GetDirectory(const char *name, bool rejectProgramFiles) = 0;
  virtual IAurString *GetDefaultStringObject(const char *name) = 0;
  virtual void SetBinary(const char *name, const void *data, uint32_t size) = 0;
  virtual void SetPoint(const char *name, const POINT *point) = 0;
  virtual void SetRect(const char *name, const RECT *rect) = 0;
  virtual void SetInt(const char *name, int32_t value) = 0;
  void SetIntegerValue(const char *name, int32_t value) { SetInt(name, value); }
  virtual void SetString(const char *name, const tstring &text) = 0;
  // The key path, a backslash and the value name, cut to capacity - 1 characters.
  virtual void GetRegistryPath(const char *name, wchar_t *buffer, uint32_t capacity) = 0;
  // Stores the value held in memory; false for an unknown name, a group, a scope without a
  // hive or a registry failure.
  virtual bool SaveValue(const char *name, int32_t scope) = 0;
  // Removes the stored value; the value in memory stays.
  virtual bool DeleteValue(const char *name, int32_t scope) = 0;
  // Replaces the value in memory with what the scope's hive holds, when it holds a readable one.
  virtual void LoadValue(const char *name, int32_t scope) = 0;
  // Over the whole tree, without the lock: not while other threads set values.
  virtual void Accept(CPrefAction &action) = 0;
};
AUR_DEFINE_IID(IPrefsMgr, "8DDC80E0-409A-4664-A797-5F5E9815302E");

class CPrefsMgr : public CComObjectRootEx<CComSingleThreadModel>, public IPrefsMgr
{
public:
  BEGIN_COM_MAP(CPrefsMgr)
  COM_INTERFACE_ENTRY(IPrefsMgr)
  END_COM_MAP()

  CPrefsMgr();
  CPrefsMgr(const CPrefsMgr &) = delete;
  CPrefsMgr &operator=(const CPrefsMgr &) = delete;

  // Builds the tree: runs InitialisePrefs once, right after construction.
  void Initialise();
  // The node a dotted name designates, or null.
  CPref *FindPref(const char *name);

  void Load() override;
  void Save() override;
  const cstring &GetAppKey() override;
  void SetAppKey(const cstring &key) override;
  using IPrefsMgr::MakeName;
  cstring MakeName(const char *prefix, const char *name) override;
  cstring MakeAppName(const char *name) override;
  IAurString *GetStringObject(const char *name, const tstring &defaultText) override;
  int32_t GetIntValue(const char *name, int32_t defaultValue) override;
  void GetRect(const char *name, RECT *rect) override;
  void GetPoint(const char *name, POINT *point) override;
  bool GetDefaultInt(const char *name, int32_t *value) override;
  bool GetDefaultString(const char *name, IAurString **text) override;
  uint32_t GetBinary(const char *name, void *buffer, uint32_t size) override;
  bool GetInt(const char *name, int32_t *value) override;
  bool GetString(const char *name, IAurString **text) override;
  IAurString *GetDirectory(const char *name, bool rejectProgramFiles) override;
  IAurString *GetDefaultStringObject(const char *name) override;
  void SetBinary(const char *name, const void *data, uint32_t size) override;
  void SetPoint(const char *name, const POINT *point) override;
  void SetRect(const char *name, const RECT *rect) override;
  void SetInt(const char *name, int32_t value) override;
  void SetString(const char *name, const tstring &text) override;
  void GetRegistryPath(const char *name, wchar_t *buffer, uint32_t capacity) override;
  bool SaveValue(const char *name, int32_t scope) override;
  bool DeleteValue(const char *name, int32_t scope) override;
  void LoadValue(const char *name, int32_t scope) override;
  void Accept(CPrefAction &action) override;
  virtual ~CPrefsMgr();

  // "l,t,r,b" and "x,y" as scanf's %i reads them (sign, 0x and leading 0 prefixes, white space
  // before each number); false, with the output unchanged, unless all numbers were read.
  static bool ParseRectText(const wchar_t *text, RECT &rect);
  static bool ParsePointText(const wchar_t *text, POINT &point);
  // Whether the path lies in the programs' installation folder (or is that folder).
  static bool IsUnderProgramFiles(const wchar_t *path);

protected:
  // The program's tree builder, which ends by calling this base part. The base part (creating
  // thread only) sets the environment variables that defaults may name: MyDocuments,
  // CommonAppData, LocalAppData (when the folder is known), AurikData and Aurik. APPDATA and
  // the other Windows folder variables the layer answers itself.
  //
  // It also adds the values every program shares, where the program's builder has not added
  // them: "Aurik.Locale" ("en") and "Aurik.Directories.MiniDumpFolder" ("%APPDATA%/Aurik").
  virtual void InitialisePrefs();
  CPref *GetRoot() const { return m_root.get(); }
  // The shared group "Aurik" (sub-key "Aurik") under the root, made on first use: the program's
  // own group goes below it.
  CPref *GetSharedGroup();

private:
  // Taking it twice on one thread throws std::system_error, except in the compact build, where
  // the holder may take it again.
  class CLock
  {
  public:
    void Lock();
    void Unlock();

  private:
    std::mutex m_mutex;
    std::atomic<DWORD> m_owner{0};
    // Touched by the holder only.
    uint32_t m_depth = 0;
  };
  class CHold;

  bool OnCreatingThread() const;
  void AddSharedPrefs();
  // Runs the visitor on the named node under the lock; false for an unknown name.
  bool VisitLocked(const char *name, CPrefAction &action);
  // The integer or text that a value-reading action (current or default value) finds.
  template <class TAction> bool ReadInt(const char *name, int32_t *value);
  template <class TAction> bool ReadString(const char *name, IAurString **text);

  std::unique_ptr<CPref> m_root;
  cstring m_appKey;
  DWORD m_creatingThread = 0;
  CLock m_lock;
};
