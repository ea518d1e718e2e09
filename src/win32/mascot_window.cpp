#include "win32/mascot_window.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>

#include "win32/text.h"

namespace murla::win32 {
namespace {
constexpr int kWidth = TForm1::kClientWidth;
constexpr int kHeight = TForm1::kClientHeight;
}  // namespace

MascotWindow::MascotWindow(Application& application, Win32Platform& platform, TForm1& form)
    : application_(application), platform_(platform), form_(form) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = application.Instance();
  wc.hIcon = LoadIconW(application.Instance(), L"MAINICON");
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;  // the paint covers every pixel
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // no CS_DBLCLKS: a double-click is two plain presses
}

MascotWindow::~MascotWindow() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  if (bufferDc_ != nullptr) {
    SelectObject(bufferDc_, oldBitmap_);
    DeleteDC(bufferDc_);
  }
  if (buffer_ != nullptr) DeleteObject(buffer_);
  UnregisterClassW(kClassName, application_.Instance());
}

void MascotWindow::CreateHandle() {
  const std::wstring caption = Widen(TForm1::kCaption);
  // Layered from its creation and for its whole life; never WS_EX_APPWINDOW,
  // and owned by the application's tool window, so no taskbar button.
  handle_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, kClassName, caption.c_str(),
                            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, form_.Left(), form_.Top(), kWidth, kHeight,
                            application_.Handle(), nullptr, application_.Instance(), this);
  if (handle_ == nullptr) return;
  SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // top-down rows, like the picture's
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(handle_);
  bufferDc_ = CreateCompatibleDC(screen);
  buffer_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bufferBits_, nullptr, 0);
  ReleaseDC(handle_, screen);
  if (bufferDc_ != nullptr && buffer_ != nullptr) oldBitmap_ = SelectObject(bufferDc_, buffer_);

  menu_ = std::make_unique<PopupMenu1>(application_.Instance());

  platform_.SetMascotWindow(handle_);
  application_.Guard([this] { form_.HandleCreated(); });
}

void MascotWindow::Show() {
  if (handle_ == nullptr) return;
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  // FormShow: the application's window goes out of sight again.
  ShowWindow(application_.Handle(), SW_HIDE);
}

void MascotWindow::Destroy() {
  if (handle_ != nullptr) ShowWindow(handle_, SW_HIDE);
  application_.Guard([this] { form_.FormDestroy(); });
  menu_.reset();
  platform_.SetMascotWindow(nullptr);
  if (handle_ != nullptr) {
    DestroyWindow(handle_);
    handle_ = nullptr;
  }
}

LRESULT CALLBACK MascotWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MascotWindow* self = nullptr;
  if (message == WM_NCCREATE) {
    self = static_cast<MascotWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<MascotWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (self->handle_ == nullptr) self->handle_ = window;  // messages sent during creation
  return self->OnMessage(message, wParam, lParam);
}

LRESULT MascotWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers the whole window
    case WM_PAINT:
      Paint();
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // a click never activates the mascot
    case WM_CONTEXTMENU: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (p.x == -1 && p.y == -1) GetCursorPos(&p);
      ContextMenu(p);
      return 0;
    }
    case WM_CLOSE:
      // Closing from outside asks the application to quit, like the menu.
      application_.Guard([this] { form_.Close(); });
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

void MascotWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  if (dc == nullptr) return;
  const TBitmap& picture = form_.Picture();
  if (bufferBits_ != nullptr && bufferDc_ != nullptr) {
    auto* out = static_cast<std::uint32_t*>(bufferBits_);
    GdiFlush();
    // What the picture does not cover is the window's own colour, fuchsia.
    const std::uint32_t background = 0x00FF00FF;
    const int rows = std::min(kHeight, std::max(0, picture.Height()));
    const int cols = std::min(kWidth, std::max(0, picture.Width()));
    for (int y = 0; y < kHeight; ++y) {
      std::uint32_t* row = out + static_cast<std::size_t>(y) * kWidth;
      if (y < rows && cols > 0) {
        std::memcpy(row, picture.Bits() + static_cast<std::size_t>(y) * picture.Width(), cols * sizeof(std::uint32_t));
        std::fill(row + cols, row + kWidth, background);
      } else {
        std::fill(row, row + kWidth, background);
      }
    }
    BitBlt(dc, 0, 0, kWidth, kHeight, bufferDc_, 0, 0, SRCCOPY);
  }
  EndPaint(handle_, &ps);
}

void MascotWindow::ContextMenu(POINT screenPoint) {
  if (!menu_) return;
  const int command = menu_->Track(handle_, screenPoint, form_.N1Caption(), form_.N4Caption());
  application_.Guard([this, command] {
    switch (command) {
      case kMenuN1: form_.N1Click(); break;
      case kMenuN4: form_.N4Click(); break;
      case kMenuN5: form_.N5Click(); break;
      case kMenuN3: form_.N3Click(); break;
      default: break;
    }
  });
}

}  // namespace murla::win32
