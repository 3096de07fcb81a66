/*
 * Wraps a copied text in an object that deletes itself on Release.
 */
#include "framework/aur_string.h"

CAurString::CAurString(const tstring &text) : m_text(text) {}

const wchar_t *CAurString::GetText() const
{
  return m_text.c_str();
}

void CAurString::Release()
{
  delete this;
}
