#include "x11/mascot_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/form1.h"
#include "engine/scale.h"

namespace murla::x11 {
namespace {

constexpr std::uint32_t kKey = 0x00FF00FF;  // fuchsia, as the picture stores it

// The window's own events; with the pointer's crossings of the figure while
// fading is on.
constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask;
constexpr long kPointerEvents = EnterWindowMask | LeaveWindowMask;

}  // namespace

MascotWindow::MascotWindow(XConnection& x, std::int32_t left, std::int32_t top, std::int32_t scale)
    : x_(x), scale_(std::clamp(scale, 1, kMaxAutomaticScale)), left_(left), top_(top) {
  Display* d = x_.Get();
  const Atoms& a = x_.atoms();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixmap = None;  // the paint covers every pixel
  attributes.event_mask = kWindowEvents;
  window_ = XCreateWindow(d, x_.Root(), ServerCoordinate(left), ServerCoordinate(top), kSide * scale_,
                          kSide * scale_, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);

  // Name, class and hints, for tools and compositors that read them. Tools
  // that read only WM_NAME get the caption too, as compound text (the
  // Latin name where that cannot be made).
  const std::string caption = TForm1::kCaption;
  char* names[] = {const_cast<char*>(caption.c_str())};
  XTextProperty wmName{};
  if (Xutf8TextListToTextProperty(d, names, 1, XStdICCTextStyle, &wmName) == Success) {
    XSetWMName(d, window_, &wmName);
  } else {
    XStoreName(d, window_, "Murla");
  }
  if (wmName.value != nullptr) XFree(wmName.value);
  XChangeProperty(d, window_, a.NetWmName, a.Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
  XClassHint classHint{const_cast<char*>("murla"), const_cast<char*>("murla")};
  XSetClassHint(d, window_, &classHint);
  XWMHints wmHints{};
  wmHints.flags = InputHint;
  wmHints.input = False;  // never the keyboard focus
  XSetWMHints(d, window_, &wmHints);
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(d, window_, a.NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom type = a.NetWmWindowTypeUtility;
  XChangeProperty(d, window_, a.NetWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  const Atom states[] = {a.NetWmStateAbove, a.NetWmStateSkipTaskbar, a.NetWmStateSkipPager};
  XChangeProperty(d, window_, a.NetWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(states), 3);

  // The root's children's restacking, to stay above them.
  XWindowAttributes rootAttributes{};
  XGetWindowAttributes(d, x_.Root(), &rootAttributes);
  XSelectInput(d, x_.Root(), rootAttributes.your_event_mask | SubstructureNotifyMask | StructureNotifyMask |
                                 PropertyChangeMask);

  gc_ = XCreateGC(d, window_, 0, nullptr);
  const Visual* visual = DefaultVisual(d, x_.ScreenNumber());
  generalVisual_ = !(DefaultDepth(d, x_.ScreenNumber()) >= 24 && visual->red_mask == 0xFF0000 &&
                     visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF);
  MakeBuffer();
  UpdateShape();  // nothing shown until the first picture
}

MascotWindow::~MascotWindow() {
  if (image_ != nullptr) {
    image_->data = nullptr;  // the vector owns the pixels
    XDestroyImage(image_);
  }
  if (gc_ != nullptr) XFreeGC(x_.Get(), gc_);
  if (window_ != 0) XDestroyWindow(x_.Get(), window_);
  XFlush(x_.Get());
}

void MascotWindow::MakeBuffer() {
  if (image_ != nullptr) {
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }
  const int side = kSide * scale_;
  pixels_.assign(static_cast<std::size_t>(side) * side, kKey);
  Display* d = x_.Get();
  image_ = XCreateImage(d, DefaultVisual(d, x_.ScreenNumber()), DefaultDepth(d, x_.ScreenNumber()), ZPixmap, 0,
                        reinterpret_cast<char*>(pixels_.data()), side, side, 32, side * 4);
}

void MascotWindow::Move(std::int32_t left, std::int32_t top) {
  left_ = left;
  top_ = top;
  XMoveWindow(x_.Get(), window_, ServerCoordinate(left), ServerCoordinate(top));
}

void MascotWindow::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    XMapRaised(x_.Get(), window_);
  } else {
    XUnmapWindow(x_.Get(), window_);
  }
}

void MascotWindow::SetScale(std::int32_t scale) {
  scale = std::clamp(scale, 1, kMaxAutomaticScale);
  if (scale == scale_) return;
  // The picture shown, one sample of each block of the old scale; the new
  // buffer takes it at the new scale, so that the window never shows the
  // empty (key-coloured) buffer or the old scale's shape until the picture
  // next changes.
  const std::size_t oldSide = static_cast<std::size_t>(kSide) * scale_;
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(kSide) * kSide);
  for (std::size_t y = 0; y < static_cast<std::size_t>(kSide); ++y)
    for (std::size_t x = 0; x < static_cast<std::size_t>(kSide); ++x)
      shown[y * kSide + x] = pixels_[y * scale_ * oldSide + x * scale_];
  scale_ = scale;
  XResizeWindow(x_.Get(), window_, kSide * scale_, kSide * scale_);
  MakeBuffer();
  const std::size_t side = static_cast<std::size_t>(kSide) * scale_;
  for (std::size_t y = 0; y < side; ++y) {
    const std::uint32_t* from = shown.data() + (y / scale_) * kSide;
    std::uint32_t* row = pixels_.data() + y * side;
    for (std::size_t x = 0; x < side; ++x) row[x] = from[x / scale_];
  }
  UpdateShape();  // the same outline, at the new scale
  Paint();
}

void MascotWindow::SetOpacity(bool on, std::uint8_t alpha) {
  Display* d = x_.Get();
  if (on != watchesPointer_) {
    watchesPointer_ = on;
    XSelectInput(d, window_, kWindowEvents | (on ? kPointerEvents : 0));
    pointerOn_ = false;
    if (on) {
      // A pointer already on the figure sends no crossing now; the server
      // says whether it is (the input shape counts).
      Window rootReturn = 0, child = 0;
      int rootX = 0, rootY = 0, winX = 0, winY = 0;
      unsigned int mask = 0;
      pointerOn_ = XQueryPointer(d, x_.Root(), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) == 0 ||
                   child == window_;
    }
  }
  if (!on || alpha == 255) {
    XDeleteProperty(d, window_, x_.atoms().NetWmWindowOpacity);
    return;
  }
  const unsigned long value = static_cast<unsigned long>(alpha) * 0x01010101ul;
  XChangeProperty(d, window_, x_.atoms().NetWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

void MascotWindow::Present(const TBitmap& picture) {
  ScaleNearest(picture, kSide, kSide, scale_, kKey, pixels_.data());
  // The figure is wherever the back buffer is not the key (outside the
  // picture it is the key): one sample of each picture pixel's block.
  mask_.resize(static_cast<std::size_t>(kSide) * kSide);
  const std::size_t side = static_cast<std::size_t>(kSide) * scale_;
  for (std::size_t y = 0; y < static_cast<std::size_t>(kSide); ++y) {
    const std::uint32_t* row = pixels_.data() + y * scale_ * side;
    std::uint8_t* out = mask_.data() + y * kSide;
    for (std::size_t x = 0; x < static_cast<std::size_t>(kSide); ++x) out[x] = row[x * scale_] != kKey;
  }
  if (!shapeValid_ || mask_ != shownMask_) UpdateShape();
  Paint();
}

void MascotWindow::UpdateShape() {
  std::vector<XRectangle> rects;
  if (!mask_.empty()) {
    for (int y = 0; y < kSide; ++y) {
      const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * kSide;
      for (int x = 0; x < kSide;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        int end = x;
        while (end < kSide && row[end] != 0) ++end;
        rects.push_back(XRectangle{static_cast<short>(x * scale_), static_cast<short>(y * scale_),
                                   static_cast<unsigned short>((end - x) * scale_),
                                   static_cast<unsigned short>(scale_)});
        x = end;
      }
    }
  }
  // What is not the figure is neither drawn nor clicked.
  XShapeCombineRectangles(x_.Get(), window_, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                          ShapeSet, YXBanded);
  XShapeCombineRectangles(x_.Get(), window_, ShapeInput, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                          YXBanded);
  shownMask_ = mask_;
  shapeValid_ = true;
}

void MascotWindow::Paint() {
  if (image_ == nullptr || !visible_) return;
  const int side = kSide * scale_;
  if (generalVisual_) {
    // A display of another pixel layout: each pixel through the visual.
    XImage* image = XCreateImage(x_.Get(), DefaultVisual(x_.Get(), x_.ScreenNumber()),
                                 DefaultDepth(x_.Get(), x_.ScreenNumber()), ZPixmap, 0, nullptr, side, side, 32, 0);
    if (image == nullptr) return;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * side));
    const Visual* v = DefaultVisual(x_.Get(), x_.ScreenNumber());
    auto channel = [](std::uint32_t value, unsigned long mask) {
      if (mask == 0) return 0ul;
      int shift = 0;
      while (((mask >> shift) & 1) == 0) ++shift;
      const unsigned long max = mask >> shift;
      return ((value * max + 127) / 255) << shift;
    };
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::uint32_t c = pixels_[static_cast<std::size_t>(y) * side + x];
        XPutPixel(image, x, y, channel((c >> 16) & 255, v->red_mask) | channel((c >> 8) & 255, v->green_mask) |
                                   channel(c & 255, v->blue_mask));
      }
    XPutImage(x_.Get(), window_, gc_, image, 0, 0, 0, 0, side, side);
    XDestroyImage(image);
    return;
  }
  XPutImage(x_.Get(), window_, gc_, image_, 0, 0, 0, 0, side, side);
}

bool MascotWindow::HandleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      if (event.xexpose.window == window_ && event.xexpose.count == 0) Paint();
      return false;
    case EnterNotify:
    case LeaveNotify:
      // The input shape is the figure: the pointer came onto it or left it
      // (or a grab began or ended over it). A leave because another client
      // grabbed the pointer leaves it where it was, free to go unreported.
      if (event.xcrossing.window != window_) return false;
      pointerOn_ = event.type == EnterNotify || event.xcrossing.mode == NotifyGrab;
      return true;
    case ButtonRelease:
      if (event.xbutton.window == window_ && event.xbutton.button == Button3 && takesInput_ && onContextMenu_)
        onContextMenu_(event.xbutton.x_root, event.xbutton.y_root);
      return false;
    case MapNotify:
      // A managed window newly mapped lands on top of the stack.
      if (event.xmap.event == x_.Root() && event.xmap.window != window_ && !event.xmap.override_redirect && visible_)
        XRaiseWindow(x_.Get(), window_);
      return false;
    case ConfigureNotify:
      // A managed window restacked right above this one.
      if (event.xconfigure.event == x_.Root() && event.xconfigure.window != window_ &&
          !event.xconfigure.override_redirect && event.xconfigure.above == window_ && visible_)
        XRaiseWindow(x_.Get(), window_);
      return false;
    default:
      return false;
  }
}

}  // namespace murla::x11
