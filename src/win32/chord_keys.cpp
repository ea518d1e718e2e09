/*
 * Listens to keyboard raw input through a message-only window. The constructor passes `this` as
 * the creation parameter, and WindowProc stores it at WM_NCCREATE so that each WM_INPUT reaches
 * OnInput. OnInput sets the flags, and TakeChanged reads and clears one of them. The destructor
 * withdraws the registration before it destroys the window.
 */
#include "win32/chord_keys.h"

#include <utility>

namespace murla::win32 {
namespace {

constexpr wchar_t kClassName[] = L"MurlaChordKeys";
constexpr USHORT kGenericDesktop = 0x01;  // HID usage page
constexpr USHORT kKeyboard = 0x06;        // HID usage

RAWINPUTDEVICE Keyboard(DWORD flags, HWND target) {
  RAWINPUTDEVICE device{};
  device.usUsagePage = kGenericDesktop;
  device.usUsage = kKeyboard;
  device.dwFlags = flags;
  device.hwndTarget = target;
  return device;
}

bool IsChordKey(USHORT vk) {
  switch (vk) {
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_F12:
      return true;
    default:
      return false;
  }
}

}  // namespace

ChordKeys::ChordKeys(HINSTANCE instance) : instance_(instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  // The HWND_MESSAGE parent makes the window message-only: it is never shown and gets no
  // broadcasts.
  window_.Reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this));
  if (!window_) return;
  const RAWINPUTDEVICE device = Keyboard(RIDEV_INPUTSINK, window_.Get());
  // If the window or the registration fails, listening_ stays false and no flag is ever set.
  listening_ = RegisterRawInputDevices(&device, 1, sizeof device) != FALSE;
}

ChordKeys::~ChordKeys() {
  if (listening_) {
    // RIDEV_REMOVE requires a null target window.
    const RAWINPUTDEVICE device = Keyboard(RIDEV_REMOVE, nullptr);
    RegisterRawInputDevices(&device, 1, sizeof device);
  }
  window_.Reset();
  UnregisterClassW(kClassName, instance_);
}

// Several changes between two calls are reported as a single true.
bool ChordKeys::TakeChanged() { return std::exchange(changed_, false); }

LRESULT CALLBACK ChordKeys::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  } else if (message == WM_INPUT) {
    if (auto* self = reinterpret_cast<ChordKeys*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      self->OnInput(reinterpret_cast<HRAWINPUT>(lParam));
  } else if (message == WM_NCDESTROY) {
    // Cleared so that any message after destruction can no longer reach the object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  // WM_INPUT too: the system frees the input's data.
  return DefWindowProcW(window, message, wParam, lParam);
}

void ChordKeys::OnInput(HRAWINPUT input) {
  RAWINPUT data{};
  UINT size = sizeof data;
  // RAWINPUT is large enough for keyboard data; the call returns -1 on failure.
  if (GetRawInputData(input, RID_INPUT, &data, &size, sizeof data.header) == static_cast<UINT>(-1)) return;
  if (data.header.dwType != RIM_TYPEKEYBOARD) return;
  heardAny_ = true;
  if (IsChordKey(data.data.keyboard.VKey)) changed_ = true;
}

}  // namespace murla::win32
