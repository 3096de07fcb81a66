// The application's font manager as the application context holds it. The font operations
// join this interface with the font manager itself.
#pragma once

class IFontMgr
{
public:
  // Deletes the font manager whose face this is.
  virtual void Destroy() = 0;

protected:
  ~IFontMgr() = default;
};
