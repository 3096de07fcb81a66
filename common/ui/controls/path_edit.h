// An edit that shows a file path shortened with an ellipsis to fit its width while keeping the
// full path; typing into it replaces the full path.
#pragma once

#include "ui/controls/edit.h"

inline constexpr uint32_t kAurEditCompacting = 0x20;

class CAurPathEdit : public CAurEdit
{
public:
  void SetPath(const aur::tstring &path);
  void ClearPath();
  const aur::tstring &GetPath() const { return m_fullPath; }
  void UpdatePathDisplay();

  BEGIN_MSG_MAP(CAurPathEdit)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  REFLECTED_COMMAND_CODE_HANDLER(EN_UPDATE, OnPathUpdate)
  CHAIN_MSG_MAP(CAurEdit)
  END_MSG_MAP()

private:
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled);
  LRESULT OnPathUpdate(WORD, WORD, HWND, BOOL &);

  aur::tstring m_fullPath;
};

// The toolkit's float edits over CAurEdit, as the factory makes them.
#include "ui/core/edit_templates.h"
typedef CAurFloatEditT<CAurEdit> CAurFloatEdit;
typedef CAurFloatSpinEditT<CAurEdit> CAurFloatSpinEdit;
extern template class CAurFloatEditT<CAurEdit>;
extern template class CAurFloatSpinEditT<CAurEdit>;
