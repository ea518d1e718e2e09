#include "win32/mascot_window.h"

#include <windowsx.h>

#include "engine/scale.h"
#include "win32/text.h"

namespace murla::win32 {
namespace {
constexpr int kWidth = TForm1::kClientWidth;
constexpr int kHeight = TForm1::kClientHeight;
}  // namespace

MascotWindow::MascotWindow(Application& application, Win32Platform& platform, MascotEngine& engine)
    : application_(application), platform_(platform), engine_(engine) {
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
  FreeBuffer();
  UnregisterClassW(kClassName, application_.Instance());
}

bool MascotWindow::MakeBuffer() {
  FreeBuffer();
  const std::int32_t side = engine_.Side();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top-down rows, like the picture's
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  {
    const WindowDc screen(handle_);
    bufferDc_.Reset(CreateCompatibleDC(screen.Get()));
    buffer_.Reset(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bufferBits_, nullptr, 0));
  }
  if (!bufferDc_ || !buffer_ || bufferBits_ == nullptr) {
    FreeBuffer();
    return false;
  }
  bufferSelection_ = Selection(bufferDc_.Get(), buffer_.Get());
  bufferSide_ = side;
  return true;
}

void MascotWindow::FreeBuffer() {
  bufferSelection_.End();
  bufferDc_.Reset();
  buffer_.Reset();
  bufferBits_ = nullptr;
  bufferSide_ = 0;
}

void MascotWindow::Rescale() {
  if (handle_ == nullptr) return;
  // The engine holds the new scale already.
  SetWindowPos(handle_, nullptr, 0, 0, engine_.Side(), engine_.Side(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  MakeBuffer();
  InvalidateRect(handle_, nullptr, FALSE);
}

void MascotWindow::CreateHandle() {
  const std::wstring caption = Widen(TForm1::kCaption);
  // Layered from its creation and for its whole life; never WS_EX_APPWINDOW,
  // and owned by the application's tool window, so no taskbar button.
  // The size of the engine's scale, which it chose from the DPI.
  const TPoint place = engine_.Place();
  handle_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, kClassName, caption.c_str(),
                            WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, place.X, place.Y, engine_.Side(),
                            engine_.Side(), application_.Handle(), nullptr, application_.Instance(), this);
  if (handle_ == nullptr) return;
  SetWindowPos(handle_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  MakeBuffer();

  menu_ = std::make_unique<PopupMenu1>(application_.Instance(), engine_.Menu());

  platform_.SetMascotWindow(handle_);
  application_.Guard([this] { engine_.WindowCreated(); });
}

void MascotWindow::Show() {
  if (handle_ == nullptr) return;
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  // FormShow: the application's window goes out of sight again.
  ShowWindow(application_.Handle(), SW_HIDE);
}

void MascotWindow::Destroy() {
  if (handle_ != nullptr) ShowWindow(handle_, SW_HIDE);
  application_.Guard([this] { engine_.Destroy(); });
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
    case WM_WINDOWPOSCHANGED: {
      // Moved by another program, or by the system after a display change:
      // the engine learns where the window is, and its next tick puts it back.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos != nullptr && !(pos->flags & SWP_NOMOVE) && !platform_.ChangingMascot() && !IsIconic(handle_)) {
        engine_.MovedFromOutside(pos->x, pos->y);
        application_.TickSoon();
      }
      break;
    }
    case WM_MOUSEMOVE:
      // The colour key gives the mouse only the figure's own pixels: the
      // pointer is on the figure, or was and has moved. Its leaving is told
      // by WM_MOUSELEAVE.
      if (engine_.Fading()) {
        application_.TickSoon();
        if (!trackingLeave_) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle_, 0};
          trackingLeave_ = TrackMouseEvent(&track) != FALSE;
        }
      }
      break;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      if (engine_.Fading()) application_.TickSoon();
      break;
    case WM_SETTINGCHANGE:
      // The work area, the taskbar: full-screen windows are judged anew.
      application_.TickSoon();
      break;
    case WM_DISPLAYCHANGE:
      platform_.DisplaysChanged();
      application_.Guard([this] { engine_.DisplayChanged(); });
      application_.TickSoon();
      break;
    case 0x02E0: {  // WM_DPICHANGED
      // The engine picks the scale for the DPI of the monitor under the
      // figure's seat, which may differ from the one the system names for
      // the window's larger part, and resizes the window; the next tick
      // places it. The system's suggested rectangle is not taken.
      platform_.DisplaysChanged();
      application_.Guard([this] { engine_.DisplayChanged(); });
      application_.TickSoon();
      return 0;
    }
    case WM_CONTEXTMENU: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (p.x == -1 && p.y == -1) GetCursorPos(&p);
      ContextMenu(p);
      return 0;
    }
    case WM_CLOSE:
      // Closing from outside asks the application to quit, like the menu.
      application_.Guard([this] { engine_.CloseAsked(); });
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
  if (bufferSide_ != engine_.Side()) MakeBuffer();
  if (bufferBits_ != nullptr && bufferDc_) {
    GdiFlush();
    // Each picture pixel an exact block of scale by scale screen pixels.
    ScaleNearest(engine_.Picture(), kWidth, kHeight, engine_.Scale(), kKeyWord,
                 static_cast<std::uint32_t*>(bufferBits_));
    BitBlt(dc, 0, 0, bufferSide_, bufferSide_, bufferDc_.Get(), 0, 0, SRCCOPY);
  }
  EndPaint(handle_, &ps);
}

void MascotWindow::ContextMenu(POINT screenPoint) {
  if (!menu_) return;
  const std::optional<MenuCommand> command = menu_->Track(handle_, screenPoint, engine_.Menu());
  if (command) application_.Guard([this, command] { engine_.MenuCommandChosen(*command); });
  // No tick ran while the menu was open: one comes at once.
  application_.TickSoon();
}

}  // namespace murla::win32
