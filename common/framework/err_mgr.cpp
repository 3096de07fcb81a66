#include "framework/err_mgr.h"

#include "framework/string_resource.h"

CError::CError(int32_t severity, int32_t code, const tstring &text)
    : m_severity(severity), m_code(code), m_text(text)
{
}

CError::~CError() = default;

int32_t CError::GetSeverity() const
{
  return m_severity;
}

int32_t CError::GetCode() const
{
  return m_code;
}

const tstring &CError::GetText() const
{
  return m_text;
}

CErrMgr::CErrMgr() = default;

CErrMgr::~CErrMgr()
{
  m_handler.reset();
  ClearErrors();
}

void CErrMgr::Destroy()
{
  delete this;
}

void CErrMgr::SetErrorHandler(std::unique_ptr<IErrorHandler> &&handler)
{
  // The old handler goes before the new one is kept, as with every owned service.
  m_handler.reset();
  m_handler = std::move(handler);
}

void CErrMgr::AddError(int32_t severity, int32_t code, const tstring &text)
{
  m_errors.push_back(std::make_unique<CError>(severity, code, text));
}

void CErrMgr::AddErrorById(int32_t severity, int32_t id)
{
  AddError(severity, id, aur::LoadString(static_cast<UINT>(id)));
}

void CErrMgr::PopError()
{
  if (!m_errors.empty())
    m_errors.pop_back();
}

bool CErrMgr::HasErrors() const
{
  return !m_errors.empty();
}

size_t CErrMgr::GetErrorCount() const
{
  return m_errors.size();
}

bool CErrMgr::ClearErrors()
{
  while (!m_errors.empty())
    m_errors.pop_back();
  return true;
}

bool CErrMgr::HandleErrors()
{
  if (!m_handler)
    return false;
  m_handler->Reset();
  while (!m_errors.empty()) {
    // Out of the queue first, so that the handler cannot see it twice; it dies after the call.
    std::unique_ptr<CError> error = std::move(m_errors.back());
    m_errors.pop_back();
    m_handler->OnError(error.get());
  }
  return m_handler->Decide();
}

IError *CErrMgr::GetLatestError()
{
  return m_errors.empty() ? nullptr : m_errors.back().get();
}
