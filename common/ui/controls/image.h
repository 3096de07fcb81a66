// A picture fitted into the control: a bitmap, an icon, or a decoded PNG/BMP/ICO, drawn with
// a key colour, its own alpha or copied at its own size, optionally at a constant opacity and
// over a checkerboard; greyed while the control is disabled. Without a picture it shows its
// icon, else its text in grey.
#pragma once

#include "ui/core/window_impl.h"

#include <atlimage.h>
#include <memory>

class CAurImage : public CAurWindowImpl<CAurImage, CAurWindow>
{
  typedef CAurWindowImpl<CAurImage, CAurWindow> BaseImpl;

public:
  // Key colour values that are not colours.
  static constexpr COLORREF kOwnMeans = 0xFE000000;
  static constexpr COLORREF kOwnSize = 0xFD000000;

  static ATL::CWndClassInfo &GetWndClassInfo();

  CAurImage();
  ~CAurImage() override;

  bool GetIntProperty(int key, int *value) override;
  bool SetIntProperty(int key, int value) override;
  HWND CreateNativeWindow(HWND parent) override;
  void OnIconChanged() override;
  void Measure() override;

  virtual void SetKeyColor(COLORREF colour);
  virtual void SetCheckerboard(bool on);
  virtual void SetOpacity(int opacity);
  virtual void SetIconSize(SIZE size);
  virtual void SetShrinkOnly(int on);

  COLORREF GetKeyColor() const { return m_keyColour; }
  bool IsCheckerboard() const { return m_checkerboard; }
  int GetOpacity() const { return m_opacity; }
  SIZE GetIconSize() const { return m_iconSize; }
  bool IsShrinkOnly() const { return m_shrinkOnly != 0; }

  // Each replaces the picture; a picture that cannot be read leaves none.
  void LoadImageResource(HINSTANCE module, UINT id);
  void LoadImageFile(const aur::tstring &path);
  void LoadImageStreamResource(HINSTANCE module, LPCWSTR name, LPCWSTR type);
  void AttachBitmap(HBITMAP bitmap);
  void AttachSharedBitmap(HBITMAP bitmap);
  void ClearImage();
  HBITMAP GetBitmap() const;

  // The picture's size in a rectangle of width by height (the fit rule), and its place.
  void FitPicture(int width, int height, RECT &placed) const;
  // Paints the control as WM_PAINT does, into any DC.
  void Paint(HDC dc);
  void DrawImagePart(HDC dc, const RECT &rect, const RECT &source);

  BEGIN_MSG_MAP(CAurImage)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
  MESSAGE_HANDLER(WM_ENABLE, OnEnable)
  CHAIN_MSG_MAP(BaseImpl)
  END_MSG_MAP()

private:
  struct Holder
  {
    ATL::CImage image;
    bool shared = false;
    ~Holder()
    {
      if (shared)
        image.Detach();
    }
  };

  void Replace(std::unique_ptr<Holder> holder);
  void Repaint();
  bool HasPicture() const { return m_image && !m_image->image.IsNull(); }
  void Compose(HDC dc, const RECT &rect);
  void PaintBackground(HDC dc, const RECT &rect);
  void DrawContent(HDC dc, const RECT &rect);
  // The picture into the DC, by the key colour, from the source region to the destination.
  void DrawPicture(HDC dc, const RECT &destination, const RECT &source, bool scaled);
  void DrawGreyed(HDC dc, const RECT &destination, const RECT &source, bool scaled);
  SIZE IconDrawSize();

  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
  LRESULT OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL &);
  LRESULT OnEnable(UINT, WPARAM, LPARAM, BOOL &bHandled);

  COLORREF m_keyColour = 0xFFFF00;
  bool m_checkerboard = false;
  int32_t m_opacity = 255;
  SIZE m_iconSize{0, 0};
  int32_t m_shrinkOnly = 0;
  std::unique_ptr<Holder> m_image;
};
