// The UI builder: reads a UI file (ui_file.h), creates each control by class name through the
// control factory, sets its properties, adds it to its parent container and records it by
// name; then joins the grid axes of containers that name each other (keys 65 and 66).
#pragma once

#include "ui/core/aur_window.h"
#include "ui/core/control_factory.h"

#include <map>
#include <string>
#include <vector>

// Classes a caller knows that the global factory does not.
class IAurUserCtrlFactory
{
public:
  virtual void Release() = 0;
  virtual CAurWindow *CreateControl(const std::string &className) = 0;

protected:
  ~IAurUserCtrlFactory() = default;
};

// The bytes of one "UIFILE" resource, from the satellite language library first, followed by
// one NUL; an empty stream when neither module has it.
class CCHARResource
{
public:
  explicit CCHARResource(int id);
  explicit CCHARResource(const wchar_t *name);
  virtual ~CCHARResource();
  CCHARResource(const CCHARResource &) = delete;
  CCHARResource &operator=(const CCHARResource &) = delete;

  virtual const char *GetData();
  // The resource's own size, without the NUL added (0 before GetData or when missing).
  size_t GetSize() const { return m_size; }

private:
  bool LoadFrom(HMODULE module);

  HINSTANCE m_module;
  int m_kind;
  int32_t m_id;
  std::wstring m_name;
  char *m_data = nullptr;
  size_t m_size = 0;
};

// A program's UI file that does not build (damaged, or from another version of the program):
// the user is told in a box which file and what is wrong, the same goes to standard error, and
// the process ends with exit code 1 at once. A window half built from it would fail in ways no
// one could tell from a fault of the program.
[[noreturn]] void ReportBrokenUI(const wchar_t *file, const std::string &problem);

class CUIBuilder
{
public:
  CUIBuilder(CAurWindow *root, IAurUserCtrlFactory *userFactory);
  virtual ~CUIBuilder();
  CUIBuilder(const CUIBuilder &) = delete;
  CUIBuilder &operator=(const CUIBuilder &) = delete;

  CAurWindow *FindByName(const std::string &name) const;
  template <class T> T *GetControl(const char *name) const
  {
    return dynamic_cast<T *>(FindByName(name ? name : ""));
  }
  void ResolveLinks();
  const std::map<std::string, CAurWindow *> &GetNameMap() const { return m_names; }

  // Runs a stream of records under the root, then the link pass. Bad streams are handled
  // safely: an unknown class's element is skipped with its records and children, a pop never
  // removes the root, a truncated record ends the build, and a control that no container
  // adopted is deleted again.
  void BuildFrom(const void *data, size_t size);
  // What was wrong with the last stream built (the first fault found), empty when it built
  // whole: a record cut short, no terminating record, a control class that nothing creates,
  // a pop below the root or a push left open.
  const std::string &GetProblem() const { return m_problem; }

  // The control of that name; a program that cannot go on without it calls this, and a UI
  // file that lacks it ends the program through ReportBrokenUI.
  template <class T> T *Require(const char *name) const
  {
    T *control = GetControl<T>(name);
    if (!control)
      ReportBrokenUI(m_file.c_str(),
                     std::string("it has no control \"") + (name ? name : "") + "\" of the kind needed");
    return control;
  }
  // The UI file's resource name ("#<id>" for a numbered one); empty for a stream given.
  const std::wstring &GetFileName() const { return m_file; }

protected:
  CAurWindow *m_root;
  IAurCtrlFactory *m_factory;
  IAurUserCtrlFactory *m_userFactory;
  std::map<std::string, CAurWindow *> m_names;
  std::string m_problem;
  std::wstring m_file;
};

class CDefaultUIBuilder : public CUIBuilder
{
public:
  CDefaultUIBuilder(int id, CAurWindow *root, IAurUserCtrlFactory *userFactory);
  CDefaultUIBuilder(const wchar_t *name, CAurWindow *root, IAurUserCtrlFactory *userFactory);

  void Build();

private:
  int m_kind;
  int32_t m_id;
  const wchar_t *m_name;
};
