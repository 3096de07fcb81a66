// The column model of the list view: what each column is called, how its width is found,
// how its header is formatted, where it stands and whether it is shown. A list owns its
// columns in display order and tells its list view when the header has to be rebuilt and
// when the widths have to be worked out again.
#pragma once

#include "framework/tstring.h"

#include <commctrl.h>
#include <cstdint>
#include <functional>
#include <vector>
#include <windows.h>

class CAurListView;
class CAurListViewColumnList;

class CAurListViewColumn
{
public:
  enum SizeMode : int32_t
  {
    kFixed = 0,
    kFitHeader = 1,
    kFitContents = 2,
  };
  // The header format bits that reach the native header.
  static constexpr uint32_t kHeaderFormatMask = 0x603;

  // (title, size mode, width): the size mode is named, (L"Name", kFitHeader, 0) fits the title.
  CAurListViewColumn(const wchar_t *title, SizeMode sizeMode, int width);
  // (title, width, weight): a fixed column that takes a share of the spare width by weight.
  CAurListViewColumn(const wchar_t *title, int width, int weight);
  // The same two with the title from the string table.
  CAurListViewColumn(UINT titleId, SizeMode sizeMode, int width);
  CAurListViewColumn(UINT titleId, int width, int weight);
  CAurListViewColumn(const CAurListViewColumn &) = delete;
  CAurListViewColumn &operator=(const CAurListViewColumn &) = delete;

  virtual ~CAurListViewColumn() = default;
  virtual void FillColumnInfo(LVCOLUMNW &info);
  virtual int GetPreferredWidth(HWND window);
  virtual void SetResizable(bool resizable) { m_resizable = resizable; }
  virtual CAurListViewColumn *SetTag(uint32_t tag)
  {
    m_tag = tag;
    return this;
  }
  virtual void SetFormat(uint32_t format);
  virtual CAurListViewColumn *SetHeaderIndex(int index)
  {
    m_headerIndex = index;
    return this;
  }
  virtual void SetOrder(int order);
  virtual void SetWeight(int weight);
  virtual void SetTitle(const aur::tstring &title);
  virtual void SetVisible(bool visible);
  virtual void SetWidth(int width);
  virtual void SetSizeMode(int mode);

  CAurListViewColumnList *GetOwner() const { return m_owner; }
  const aur::tstring &GetTitle() const { return m_title; }
  int GetSizeMode() const { return m_sizeMode; }
  int GetWidth() const { return m_width; }
  uint32_t GetFormat() const { return m_format; }
  int GetWeight() const { return m_weight; }
  int GetOrder() const { return m_order; }
  int GetHeaderIndex() const { return m_headerIndex; }
  uint32_t GetTag() const { return m_tag; }
  bool IsVisible() const { return m_visible; }
  bool IsResizable() const { return m_resizable; }
  void SetOwner(CAurListViewColumnList *owner) { m_owner = owner; }

protected:
  // Stores the width without telling the list (measured widths of derived columns).
  void StoreWidth(int width) { m_width = width; }

private:
  template <class T> void Change(T &field, T value);

  CAurListViewColumnList *m_owner = nullptr;
  aur::tstring m_title;
  int32_t m_sizeMode = kFixed;
  int32_t m_width = 0;
  uint32_t m_format = 0;
  int32_t m_weight = 0;
  int32_t m_order = -1;
  int32_t m_headerIndex = -1;
  uint32_t m_tag = 0;
  int32_t m_preferredWidth = -1;
  bool m_visible = true;
  bool m_resizable = true;
};

class CAurListViewColumnList
{
public:
  std::function<void(CAurListViewColumn *)> OnBeginTrack;
  std::function<void(CAurListViewColumn *, int)> OnTrack;
  std::function<void(CAurListViewColumn *)> OnEndTrack;

  explicit CAurListViewColumnList(CAurListView *listView);
  CAurListViewColumnList(const CAurListViewColumnList &) = delete;
  CAurListViewColumnList &operator=(const CAurListViewColumnList &) = delete;
  virtual ~CAurListViewColumnList();

  virtual CAurListViewColumnList *SetAutoFit(bool on)
  {
    m_autoFit = on;
    return this;
  }
  virtual CAurListViewColumnList *SetUserValue(int value)
  {
    m_userValue = value;
    return this;
  }

  // Takes a column that belongs to no list (the list deletes it from now on); a column of a
  // list, or null, is returned untouched.
  CAurListViewColumn *Add(CAurListViewColumn *column);
  // Hands a column of this list back to the caller; any other column changes nothing.
  CAurListViewColumn *Remove(CAurListViewColumn *column);
  void Clear();
  int Count() const { return static_cast<int>(m_columns.size()); }
  CAurListViewColumn *GetAt(int position) const;
  int CopyTo(std::vector<CAurListViewColumn *> &out) const;
  CAurListViewColumn *FindByHeaderIndex(int index) const;
  CAurListViewColumn *FindByTitle(const aur::tstring &title) const;
  CAurListViewColumn *FindByTag(uint32_t tag) const;
  CAurListViewColumn *GetSortColumn() const;
  // The last column; the list must not be empty.
  CAurListViewColumn *Back() const { return m_columns.back(); }
  void ClearFormatBits(uint32_t mask);
  void ForEach(const std::function<void(CAurListViewColumn *)> &function) const;
  void BeginUpdate() { m_updateLock = true; }
  void EndUpdate();
  bool GetAutoFit() const { return m_autoFit; }
  int GetUserValue() const { return m_userValue; }
  bool IsUpdating() const { return m_updateLock; }
  CAurListViewColumn *GetTrackedColumn() const { return m_tracked; }

  void Refresh();
  void PostRefresh(bool stretchOnly);

  bool BeginTrack(CAurListViewColumn *column);
  bool Track(int width);
  void EndTrack();

private:
  CAurListView *m_listView = nullptr;
  std::vector<CAurListViewColumn *> m_columns;
  bool m_autoFit = true;
  bool m_updateLock = false;
  int32_t m_userValue = 0;
  CAurListViewColumn *m_tracked = nullptr;
};
