// Owners of what the Windows backend makes and must give back: GDI objects,
// device contexts, menus, icons, kernel objects, window event hooks,
// windows, objects selected into a device context and COM interfaces. Each
// owner frees what it holds when it goes out of scope or is given something
// else, and can be moved but not copied.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace murla::win32 {

// Owns a handle that `Free` gives back; nullptr holds nothing.
template <class Handle, auto Free>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(Owned&& other) noexcept : handle_(other.Detach()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Frees what is held and takes `handle` instead.
  void Reset(Handle handle = nullptr) {
    const Handle old = std::exchange(handle_, handle);
    if (old != nullptr && old != handle) Free(old);
  }
  // Gives up the handle without freeing it.
  Handle Detach() { return std::exchange(handle_, nullptr); }

 private:
  Handle handle_ = nullptr;
};

inline void FreeGdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void FreeDc(HDC dc) { DeleteDC(dc); }
inline void FreeMenu(HMENU menu) { DestroyMenu(menu); }
inline void FreeIcon(HICON icon) { DestroyIcon(icon); }
inline void FreeKernelHandle(HANDLE handle) { CloseHandle(handle); }
inline void FreeWinEventHook(HWINEVENTHOOK hook) { UnhookWinEvent(hook); }
inline void FreeWindow(HWND window) { DestroyWindow(window); }

using OwnedBitmap = Owned<HBITMAP, &FreeGdiObject>;
using OwnedFont = Owned<HFONT, &FreeGdiObject>;
using OwnedBrush = Owned<HBRUSH, &FreeGdiObject>;
using OwnedDc = Owned<HDC, &FreeDc>;  // from CreateCompatibleDC or CreateDC
using OwnedMenu = Owned<HMENU, &FreeMenu>;
using OwnedIcon = Owned<HICON, &FreeIcon>;  // not for shared icons (LR_SHARED)
using OwnedHandle = Owned<HANDLE, &FreeKernelHandle>;  // a kernel object: file, timer, event...
using OwnedWinEventHook = Owned<HWINEVENTHOOK, &FreeWinEventHook>;  // from SetWinEventHook
using OwnedWindow = Owned<HWND, &FreeWindow>;  // a window of this thread

// CreateFile's answer, whose INVALID_HANDLE_VALUE holds nothing.
inline OwnedHandle OwnFile(HANDLE file) { return OwnedHandle(file != INVALID_HANDLE_VALUE ? file : nullptr); }

// A window's device context from GetDC (the screen's for nullptr), given
// back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context; the one it replaced is selected
// back when the selection ends.
class Selection {
 public:
  Selection() = default;
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc != nullptr && object != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~Selection() { End(); }
  Selection(Selection&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)), old_(std::exchange(other.old_, nullptr)) {}
  Selection& operator=(Selection&& other) noexcept {
    if (this != &other) {
      End();
      dc_ = std::exchange(other.dc_, nullptr);
      old_ = std::exchange(other.old_, nullptr);
    }
    return *this;
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;

  void End() {
    if (dc_ != nullptr && old_ != nullptr && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    dc_ = nullptr;
    old_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Owns one reference to a COM interface.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  // Where a creating call stores the new reference; what was held is released first.
  Interface** Out() {
    Reset();
    return &p_;
  }
  // The same, typed as the void** that CoCreateInstance and QueryInterface take.
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  Interface* Get() const { return p_; }
  Interface* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (Interface* p = std::exchange(p_, nullptr)) p->Release();
  }

 private:
  Interface* p_ = nullptr;
};

// COM initialised on this thread for as long as the object lives (when the
// initialisation succeeded: a thread already in another apartment keeps it).
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace murla::win32
