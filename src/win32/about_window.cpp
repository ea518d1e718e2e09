// The engine's headers before <windows.h>: see win32_platform.h.
#include "engine/about_layout.h"
#include "engine/label_wrap.h"

#include "win32/about_window.h"

#include <iterator>
#include <string>
#include <utility>

#include "win32/dib_scale.h"
#include "win32/dpi.h"
#include "win32/png_decoder.h"
#include "win32/resources.h"
#include "win32/text.h"

namespace murla::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TForm2";
constexpr int kButton1Id = 1;

// The labels' font: "MS Sans Serif", or its TrueType successor where it
// cannot show Cyrillic.
constexpr const wchar_t* kFontFace = L"MS Sans Serif";
constexpr const wchar_t* kFallbackFace = L"Microsoft Sans Serif";

const AboutLayout& Layout() { return TheAboutLayout(); }

// The program's icon: its first icon group, as the shell picks it.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* out = reinterpret_cast<std::wstring*>(param);
  if (IS_INTRESOURCE(name)) {
    *out = L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  } else {
    *out = name;
  }
  return FALSE;
}

// Shared (LR_SHARED): the system keeps it, nobody destroys it.
HICON LoadProgramIcon(HINSTANCE instance, int size) {
  std::wstring name;
  EnumResourceNamesW(instance, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, TakeFirstName,
                     reinterpret_cast<LONG_PTR>(&name));
  if (name.empty()) return nullptr;
  return static_cast<HICON>(LoadImageW(instance, name.c_str(), IMAGE_ICON, size, size, LR_SHARED));
}

// Decodes the PNG resource "PORTRAIT" into a 32-bit top-down DIB section with
// premultiplied alpha (each colour times alpha / 255, rounded down, as WIC's
// own premultiplying converter does). Holds nothing when it is missing or
// cannot be decoded.
OwnedBitmap LoadPortrait(HINSTANCE instance, int& width, int& height) {
  const ResourceBytes resource = ProgramResource(instance, "PORTRAIT");
  if (!resource || resource.size == 0) return {};
  const ComApartment com;
  RgbaImage image;
  if (!PngDecoder().Decode(resource.data, resource.size, image) || image.Width > 1024 || image.Height > 1024)
    return {};
  void* bits = nullptr;
  OwnedBitmap bitmap = CreateTopDownDib(image.Width, image.Height, bits);
  if (!bitmap) return {};
  auto* out = static_cast<BYTE*>(bits);
  for (std::size_t i = 0; i < image.Rgba.size(); i += 4) {
    const unsigned alpha = image.Rgba[i + 3];
    out[i] = static_cast<BYTE>(image.Rgba[i + 2] * alpha / 255);
    out[i + 1] = static_cast<BYTE>(image.Rgba[i + 1] * alpha / 255);
    out[i + 2] = static_cast<BYTE>(image.Rgba[i] * alpha / 255);
    out[i + 3] = static_cast<BYTE>(alpha);
  }
  width = image.Width;
  height = image.Height;
  return bitmap;
}

// "MS Sans Serif" where it can show Cyrillic; a system whose MS Sans Serif is
// a raster font of another code page gets its TrueType successor instead.
OwnedFont CreateLabelFont(int height) {
  auto make = [height](const wchar_t* face) {
    return OwnedFont(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, face));
  };
  OwnedFont font = make(kFontFace);
  if (!font) return make(kFallbackFace);
  bool showsCyrillic = true;
  if (const OwnedDc dc{CreateCompatibleDC(nullptr)}) {
    const Selection selected(dc.Get(), font.Get());
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc.Get(), &tm)) {
      if (tm.tmPitchAndFamily & TMPF_TRUETYPE) {
        static constexpr wchar_t kSample[] = L"МурлаИмяАнимэАвторЗакрыть";
        WORD glyphs[std::size(kSample) - 1] = {};
        showsCyrillic = GetGlyphIndicesW(dc.Get(), kSample, static_cast<int>(std::size(glyphs)), glyphs,
                                         GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
        for (WORD glyph : glyphs) showsCyrillic = showsCyrillic && glyph != 0xFFFF;
      } else {
        showsCyrillic = tm.tmCharSet == RUSSIAN_CHARSET;
      }
    }
  }
  if (showsCyrillic) return font;
  return make(kFallbackFace);
}

// A one-pixel outline of the rectangle whose corners are (left, top) and (right, bottom), inclusive.
void Outline(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  const RECT r{left, top, right + 1, bottom + 1};
  FrameRect(dc, &r, brush);
}

}  // namespace

std::vector<std::wstring> WrapLabelText(HDC dc, const std::wstring& text, int width) {
  // A failed measurement counts as no width: the text then stays on one line.
  const MeasureText measure = [dc](std::string_view utf8) -> std::int32_t {
    const std::wstring wide = Widen(utf8);
    SIZE extent{};
    if (wide.empty() || !GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), &extent)) return 0;
    return extent.cx;
  };
  std::vector<std::wstring> lines;
  for (const std::string& line : murla::WrapLabelText(Narrow(text), width, measure)) lines.push_back(Widen(line));
  return lines;
}

TForm2::TForm2(HINSTANCE instance, HWND owner, MonitorDpi monitorDpi)
    : instance_(instance), monitorDpi_(monitorDpi) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance, kClassName, &wc)) {
    wc = WNDCLASSEXW{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TForm2::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  }

  // Made at the system's DPI; each showing lays it out for its monitor.
  dpi_ = static_cast<int>(SystemDpi());

  const AboutLayout& layout = Layout();
  font_ = CreateLabelFont(Scale(-layout.FontPixels));
  portrait_ = LoadPortrait(instance, portraitWidth_, portraitHeight_);
  ScalePortrait();

  // A fixed border with the title bar's system menu, minimise and maximise buttons.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_WINDOWEDGE;
  RECT frame{0, 0, Scale(layout.ClientWidth), Scale(layout.ClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  hwnd_ = CreateWindowExW(exStyle, kClassName, Widen(layout.Caption).c_str(), style, 0, 0, frame.right - frame.left,
                          frame.bottom - frame.top, owner, nullptr, instance, this);
  if (hwnd_ == nullptr) return;

  if (HICON big = LoadProgramIcon(instance, GetSystemMetrics(SM_CXICON)))
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (HICON small = LoadProgramIcon(instance, GetSystemMetrics(SM_CXSMICON)))
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));

  // The only control, first in the tab order; not the default button.
  const AboutBox& b = layout.Button;
  button_ = CreateWindowExW(0, L"BUTTON", Widen(layout.ButtonCaption).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, Scale(b.Left), Scale(b.Top),
                            Scale(b.Width), Scale(b.Height), hwnd_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButton1Id)), instance, nullptr);
  if (button_ != nullptr && font_) SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
}

TForm2::~TForm2() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);  // destroys the button with it, before its font goes
  }
}

void TForm2::ScalePortrait() {
  // Whole steps only, so that the portrait stays crisp, and never larger
  // than its place: the largest whole multiple of 96 DPI.
  portraitScale_ = dpi_ / 96 > 1 ? dpi_ / 96 : 1;
  scaledPortrait_ = portraitScale_ > 1 ? ScaleDibSection(portrait_.Get(), portraitScale_) : OwnedBitmap{};
  if (!scaledPortrait_) portraitScale_ = 1;
}

void TForm2::Relayout() {
  const AboutLayout& layout = Layout();
  OwnedFont font = CreateLabelFont(Scale(-layout.FontPixels));
  if (button_ != nullptr) {
    SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
    const AboutBox& b = layout.Button;
    SetWindowPos(button_, nullptr, Scale(b.Left), Scale(b.Top), Scale(b.Width), Scale(b.Height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  font_ = std::move(font);  // the old font goes once the button has the new one
  ScalePortrait();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void TForm2::FitClientArea() {
  RECT window{}, client{};
  if (IsIconic(hwnd_) || !GetWindowRect(hwnd_, &window) || !GetClientRect(hwnd_, &client)) return;
  const int frameWidth = (window.right - window.left) - client.right;
  const int frameHeight = (window.bottom - window.top) - client.bottom;
  SetWindowPos(hwnd_, nullptr, 0, 0, Scale(Layout().ClientWidth) + frameWidth,
               Scale(Layout().ClientHeight) + frameHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::UseDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  Relayout();
  FitClientArea();
}

int TForm2::DpiAt(POINT point) const {
  const UINT dpi = monitorDpi_ != nullptr ? monitorDpi_(point) : DpiAtPoint(point);
  return static_cast<int>(dpi > 0 ? dpi : DpiOfWindow(hwnd_));
}

void TForm2::DpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0) dpi = 96;
  if (dpi == dpi_) {
    // Already laid out for this DPI when it was shown there: the system's
    // suggestion would scale it twice. Only the frame may have changed.
    FitClientArea();
    return;
  }
  // Moved to a monitor of another DPI: fonts, layout and portrait for it,
  // and the size the system suggests.
  dpi_ = dpi;
  Relayout();
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TForm2::Handle() const { return hwnd_; }

int TForm2::Scale(int pixels) const { return MulDiv(pixels, dpi_, 96); }

void TForm2::Show(HWND alwaysOnTop) {
  if (hwnd_ == nullptr) return;
  if (!shownBefore_) {
    shownBefore_ = true;
    // Centred on the virtual screen, whose origin lies left of or above the
    // main monitor's when another monitor stands there; never left of or
    // above that origin. Laid out first for the monitor under the virtual
    // screen's middle, where its own middle will be.
    const int originX = GetSystemMetrics(SM_XVIRTUALSCREEN), originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    UseDpi(DpiAt(POINT{originX + width / 2, originY + height / 2}));
    RECT r{};
    GetWindowRect(hwnd_, &r);
    int left = (width - (r.right - r.left)) / 2;
    int top = (height - (r.bottom - r.top)) / 2;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    SetWindowPos(hwnd_, nullptr, originX + left, originY + top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (!IsWindowVisible(hwnd_)) {
    // Shown again where it was left, at the DPI of the monitor there now.
    RECT r{};
    if (GetWindowRect(hwnd_, &r)) UseDpi(DpiAt(POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}));
  }
  // A minimised window is brought back; a hidden one is shown where it was left.
  if (IsIconic(hwnd_)) {
    ShowWindow(hwnd_, SW_RESTORE);
  } else if (!IsWindowVisible(hwnd_)) {
    ShowWindow(hwnd_, SW_SHOW);
  }
  RaiseBelow(alwaysOnTop);
  SetForegroundWindow(hwnd_);
}

// Puts the window at the top of the ordinary windows, right below the topmost
// band that holds `alwaysOnTop`, on the screen as well as in the Z-order, and
// leaves `alwaysOnTop` where it was among the topmost windows.
//
// A plain SetWindowPos(HWND_TOP) does the second but not always the first:
// Wine's X11 driver restacks a window's X window only when the window has
// become the very top visible window of the whole Z-order (it never stacks an
// X window below another). The mascot, always on top, is visible above this
// window, so after HWND_TOP the X window stays where it was, beneath the
// window the user was working in, and so does a raise from another program.
// So the window passes through the topmost band, where for a moment it is the
// top window (its X window goes up); the mascot is put on top of the band
// (its X window goes up over it), and then back right below the window that
// was above it, if any, so that always-on-top windows of other programs that
// were above it stay above it (Wine does not restack it for that: on the
// screen it stays above them until they are raised); then the window leaves
// the band for the top of the ordinary windows, below the mascot, which Wine
// does not restack. On Windows the outcome is the same as HWND_TOP's.
//
// Before the last step the owner, the application's hidden window, goes to the
// bottom of the Z-order. Wine keeps an owned window above its owner by putting
// it right after the window above the owner; with the owner right below the
// topmost band (where it is whenever no window has been raised since the
// program started) that is inside the band, and this window would stay
// topmost. Hidden, the owner's place shows nowhere.
void TForm2::RaiseBelow(HWND alwaysOnTop) const {
  constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // Only a topmost window can hold the mascot's place in the band.
  HWND above = alwaysOnTop != nullptr ? GetWindow(alwaysOnTop, GW_HWNDPREV) : nullptr;
  if (above != nullptr && (above == hwnd_ || !(GetWindowLongW(above, GWL_EXSTYLE) & WS_EX_TOPMOST))) above = nullptr;
  SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
  if (alwaysOnTop != nullptr) {
    SetWindowPos(alwaysOnTop, HWND_TOPMOST, 0, 0, 0, 0, kKeep);
    if (above != nullptr) SetWindowPos(alwaysOnTop, above, 0, 0, 0, 0, kKeep);
  }
  if (HWND owner = GetWindow(hwnd_, GW_OWNER)) SetWindowPos(owner, HWND_BOTTOM, 0, 0, 0, 0, kKeep);
  SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, kKeep);
}

LRESULT CALLBACK TForm2::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TForm2*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TForm2*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT TForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:  // the title bar's close button, the system menu's Close, Alt+F4
      ShowWindow(hwnd_, SW_HIDE);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kButton1Id && HIWORD(wParam) == BN_CLICKED) {
        SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0 && button_ != nullptr) {
        SetFocus(button_);
        return 0;
      }
      break;
    case 0x02E0:  // WM_DPICHANGED
      if (lParam != 0) DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      if (dc != nullptr) Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TForm2::Paint(HDC dc) const {
  const AboutLayout& layout = Layout();
  // Image1: the portrait blended over the button face the class brush has laid
  // down, unstretched (enlarged by whole steps beforehand), centred in its place.
  if (portrait_) {
    if (const OwnedDc source{CreateCompatibleDC(dc)}) {
      const int width = portraitWidth_ * portraitScale_, height = portraitHeight_ * portraitScale_;
      const int left = Scale(layout.Image1.Left) + (Scale(portraitWidth_) - width) / 2;
      const int top = Scale(layout.Image1.Top) + (Scale(portraitHeight_) - height) / 2;
      const Selection selected(source.Get(), scaledPortrait_ ? scaledPortrait_.Get() : portrait_.Get());
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      GdiAlphaBlend(dc, left, top, width, height, source.Get(), 0, 0, width, height, blend);
    }
  }

  // Bevel1, a lowered frame: the highlight outline one pixel right and down,
  // then the shadow outline over it.
  {
    const AboutBox& bevel = layout.Bevel1;
    const int left = Scale(bevel.Left), top = Scale(bevel.Top);
    const int right = left + Scale(bevel.Width) - 1, bottom = top + Scale(bevel.Height) - 1;
    Outline(dc, left + 1, top + 1, right, bottom, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    Outline(dc, left, top, right - 1, bottom - 1, GetSysColorBrush(COLOR_BTNSHADOW));
  }

  // Label1 to Label4: transparent, word-wrapped, cut off at their rectangles.
  const Selection selectedFont(dc, font_.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : Scale(layout.LineHeight);
  for (const AboutLabel& label : layout.Labels) {
    RECT r{Scale(label.Rect.Left), Scale(label.Rect.Top), Scale(label.Rect.Right()), Scale(label.Rect.Bottom())};
    SetTextColor(dc, label.Navy ? static_cast<COLORREF>(kAboutNavy) : GetSysColor(COLOR_WINDOWTEXT));
    int y = r.top;
    for (const std::wstring& line : WrapLabelText(dc, Widen(label.Text), r.right - r.left)) {
      if (y >= r.bottom) break;
      ExtTextOutW(dc, r.left, y, ETO_CLIPPED, &r, line.c_str(), static_cast<UINT>(line.size()), nullptr);
      y += lineHeight;
    }
  }
}

}  // namespace murla::win32
