/*
 * Keeps a list view's columns and turns changes to them into header rebuilds. A setter that
 * changes layout or text compares first, stores the new value and then calls the owning list,
 * which sorts its columns by order, has the view rebuild the header and, with auto-fit on, posts a
 * width update. A column without an owner just stores the value. Several changes can be bracketed
 * by the update lock, so that the sort and rebuild run once at the end.
 */
#include "ui/lists/list_view_column.h"

#include "framework/string_resource.h"
#include "ui/lists/list_view.h"

#include <algorithm>

CAurListViewColumn::CAurListViewColumn(const wchar_t *title, SizeMode sizeMode, int width)
    : m_title(title ? title : L""), m_sizeMode(sizeMode), m_width(width)
{
}

CAurListViewColumn::CAurListViewColumn(const wchar_t *title, int width, int weight)
    : m_title(title ? title : L""), m_sizeMode(kFixed), m_width(width), m_weight(weight)
{
}

CAurListViewColumn::CAurListViewColumn(UINT titleId, SizeMode sizeMode, int width)
    : m_title(aur::LoadString(titleId)), m_sizeMode(sizeMode), m_width(width)
{
}

CAurListViewColumn::CAurListViewColumn(UINT titleId, int width, int weight)
    : m_title(aur::LoadString(titleId)), m_sizeMode(kFixed), m_width(width), m_weight(weight)
{
}

// Stores before refreshing, because Refresh reads the columns back, the order among them. T is
// deduced from both arguments, so callers cast to the exact field type.
template <class T> void CAurListViewColumn::Change(T &field, T value)
{
  if (field == value)
    return;
  field = value;
  if (m_owner)
    m_owner->Refresh();
}

// Left alignment has no bit to test, so info.fmt then keeps what the caller put there. The text
// pointer refers to m_title itself and lasts only until the title changes or the column is
// deleted.
void CAurListViewColumn::FillColumnInfo(LVCOLUMNW &info)
{
  if (m_format & HDF_RIGHT)
    info.fmt = LVCFMT_RIGHT;
  else if (m_format & HDF_CENTER)
    info.fmt = LVCFMT_CENTER;
  info.pszText = const_cast<wchar_t *>(m_title.c_str());
}

// Measures the title once and caches the result; -1 means not measured yet. A title 50 pixels wide
// gives 50 * 9 / 8 = 56 in integer arithmetic, plus 25, so 81. If measuring fails, the 80 set
// beforehand stays cached.
int CAurListViewColumn::GetPreferredWidth(HWND window)
{
  if (m_preferredWidth != -1)
    return m_preferredWidth;
  m_preferredWidth = 80;
  if (HDC dc = ::GetWindowDC(window)) {
    SIZE extent{};
    if (::GetTextExtentPoint32W(dc, m_title.c_str(), static_cast<int>(m_title.size()), &extent))
      m_preferredWidth = extent.cx * 9 / 8 + 25;
    ::ReleaseDC(window, dc);
  }
  return m_preferredWidth;
}

void CAurListViewColumn::SetFormat(uint32_t format)
{
  Change(m_format, format);
}
void CAurListViewColumn::SetOrder(int order)
{
  Change(m_order, static_cast<int32_t>(order));
}
void CAurListViewColumn::SetWeight(int weight)
{
  Change(m_weight, static_cast<int32_t>(weight));
}
void CAurListViewColumn::SetVisible(bool visible)
{
  Change(m_visible, visible);
}
void CAurListViewColumn::SetWidth(int width)
{
  Change(m_width, static_cast<int32_t>(width));
}
void CAurListViewColumn::SetSizeMode(int mode)
{
  Change(m_sizeMode, static_cast<int32_t>(mode));
}

// Does not go through Change: the cached width must be dropped before the refresh, or the new
// title would be fitted with the old one's width.
void CAurListViewColumn::SetTitle(const aur::tstring &title)
{
  if (m_title == title)
    return;
  m_title = title;
  m_preferredWidth = -1;
  if (m_owner)
    m_owner->Refresh();
}

CAurListViewColumnList::CAurListViewColumnList(CAurListView *listView) : m_listView(listView) {}

// Columns do not tell their list when they die, so one deleted elsewhere must be removed first or
// it is deleted again here.
CAurListViewColumnList::~CAurListViewColumnList()
{
  for (CAurListViewColumn *column : m_columns)
    delete column;
}

// The new column joins at the end and is then sorted. With its initial order of -1 it stays behind
// others at -1, but moves ahead of columns ordered 0 and 1.
CAurListViewColumn *CAurListViewColumnList::Add(CAurListViewColumn *column)
{
  if (!column || column->GetOwner())
    return column;
  m_columns.push_back(column);
  column->SetOwner(this);
  Refresh();
  return column;
}

CAurListViewColumn *CAurListViewColumnList::Remove(CAurListViewColumn *column)
{
  if (!column || column->GetOwner() != this)
    return column;
  m_columns.erase(std::remove(m_columns.begin(), m_columns.end(), column), m_columns.end());
  column->SetOwner(nullptr);
  column->SetHeaderIndex(-1);
  // Otherwise EndTrack would report a column the caller may already have deleted.
  if (m_tracked == column)
    m_tracked = nullptr;
  Refresh();
  return column;
}

void CAurListViewColumnList::Clear()
{
  std::vector<CAurListViewColumn *> gone;
  // Emptied before the deletes, so the list never holds a dead pointer while destructors run.
  gone.swap(m_columns);
  m_tracked = nullptr;
  for (CAurListViewColumn *column : gone)
    delete column;
  Refresh();
}

CAurListViewColumn *CAurListViewColumnList::GetAt(int position) const
{
  if (position < 0 || position >= Count())
    return nullptr;
  return m_columns[static_cast<size_t>(position)];
}

int CAurListViewColumnList::CopyTo(std::vector<CAurListViewColumn *> &out) const
{
  out.assign(m_columns.begin(), m_columns.end());
  return Count();
}

namespace {

// With duplicates the earliest in list order wins; no match gives null.
template <class Pred>
CAurListViewColumn *FindFirst(const std::vector<CAurListViewColumn *> &columns, Pred pred)
{
  auto it = std::find_if(columns.begin(), columns.end(), pred);
  return it == columns.end() ? nullptr : *it;
}

} // namespace

// An index of -1 finds the first column that has no header position.
CAurListViewColumn *CAurListViewColumnList::FindByHeaderIndex(int index) const
{
  return FindFirst(m_columns, [index](CAurListViewColumn *c) { return c->GetHeaderIndex() == index; });
}

CAurListViewColumn *CAurListViewColumnList::FindByTitle(const aur::tstring &title) const
{
  return FindFirst(m_columns, [&title](CAurListViewColumn *c) { return c->GetTitle() == title; });
}

CAurListViewColumn *CAurListViewColumnList::FindByTag(uint32_t tag) const
{
  return FindFirst(m_columns, [tag](CAurListViewColumn *c) { return c->GetTag() == tag; });
}

CAurListViewColumn *CAurListViewColumnList::GetSortColumn() const
{
  return FindFirst(m_columns,
                   [](CAurListViewColumn *c) { return (c->GetFormat() & (HDF_SORTDOWN | HDF_SORTUP)) != 0; });
}

void CAurListViewColumnList::ClearFormatBits(uint32_t mask)
{
  // A copy: a refresh in between may reorder the list.
  const std::vector<CAurListViewColumn *> columns = m_columns;
  for (CAurListViewColumn *column : columns)
    column->SetFormat(column->GetFormat() & ~mask);
}

// Walks a copy, so the callback may add, remove or reorder columns. The copy holds plain pointers:
// a column not yet visited must not be deleted.
void CAurListViewColumnList::ForEach(const std::function<void(CAurListViewColumn *)> &function) const
{
  const std::vector<CAurListViewColumn *> columns = m_columns;
  for (CAurListViewColumn *column : columns)
    function(column);
}

// The lock is a flag, not a count, so the first EndUpdate ends nested updates too.
void CAurListViewColumnList::EndUpdate()
{
  m_updateLock = false;
  Refresh();
}

void CAurListViewColumnList::Refresh()
{
  if (m_updateLock || !m_listView)
    return;
  // Stable, so columns of equal order keep their places from one refresh to the next.
  std::stable_sort(m_columns.begin(), m_columns.end(), [](CAurListViewColumn *a, CAurListViewColumn *b) {
    return a->GetOrder() < b->GetOrder();
  });
  m_listView->RebuildColumns();
  PostRefresh(false);
}

void CAurListViewColumnList::PostRefresh(bool stretchOnly)
{
  if (m_listView && m_autoFit)
    m_listView->PostColumnsUpdate(true, !stretchOnly, false);
}

// With no handler to take over the sizing, auto-fit goes off, since a later fit would replace the
// width the user drags to.
bool CAurListViewColumnList::BeginTrack(CAurListViewColumn *column)
{
  if (!column || !column->IsResizable())
    return false;
  m_tracked = column;
  if (OnBeginTrack)
    OnBeginTrack(column);
  else
    m_autoFit = false;
  return true;
}

// True means the handler dealt with the width.
bool CAurListViewColumnList::Track(int width)
{
  if (m_tracked && OnTrack) {
    OnTrack(m_tracked, width);
    return true;
  }
  m_autoFit = false;
  return false;
}

void CAurListViewColumnList::EndTrack()
{
  if (m_tracked && OnEndTrack)
    OnEndTrack(m_tracked);
  // Cleared after the handler, which can still ask for the tracked column.
  m_tracked = nullptr;
}
