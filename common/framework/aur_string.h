// A text handed across an interface as an object that the receiver owns: it ends the object's
// life with Release. There is no reference count.
#pragma once

#include "framework/tstring.h"

class IAurString
{
public:
  virtual const wchar_t *GetText() const = 0;
  virtual void Release() = 0;

protected:
  ~IAurString() = default;
};

class CAurString final : public IAurString
{
public:
  CAurString() = default;
  explicit CAurString(const tstring &text);

  // Valid while the object lives.
  const wchar_t *GetText() const override;
  // Deletes the object.
  void Release() override;

private:
  ~CAurString() = default;

  tstring m_text;
};
