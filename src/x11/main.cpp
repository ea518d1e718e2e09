// murla: start-up and shutdown of the desktop mascot on X11.
#include "engine/form1.h"  // before Xlib: see x11_platform.h
#include "x11/x11_platform.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "x11/about_window.h"
#include "x11/application.h"
#include "x11/mascot_window.h"
#include "x11/popup_menu.h"
#include "x11/x11_platform.h"
#include "x11/x_connection.h"

namespace murla::x11 {
namespace {

int RunProgram() {
  XConnection x;
  if (!x.Ok()) {
    std::fprintf(stderr, "murla: cannot open the X display \"%s\"\n",
                 std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
    return 1;
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0') {
    std::fprintf(stderr, "murla: running through XWayland under Wayland; it sits on X11 windows only\n");
  }

  X11Platform platform(x);
  MascotWindow* shown = nullptr;  // set once the window exists
  // Every event goes to the platform's window records first, then to the
  // window. `read` reads the connection; otherwise only the events already
  // queued (during the replies of a tick) are handled.
  auto pump = [&](bool read) {
    Display* d = x.Get();
    bool any = false;
    // Only a readable connection is read; otherwise the queue's length is a
    // field of the display, no call.
    while ((read ? XEventsQueued(d, QueuedAfterReading) : QLength(d)) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      platform.HandleEvent(event);
      if (shown != nullptr) shown->HandleEvent(event);
      any = true;
    }
    return any;
  };
  Application application(x.Fd(), pump);

  // Form1: the engine's object and its FormCreate, then the real window.
  TForm1 form(platform);
  application.Guard([&] { form.FormCreate(); });
  MascotWindow window(x, form.Left(), form.Top(), form.Scale());
  shown = &window;
  platform.SetMascotWindow(&window);
  application.Guard([&] { form.HandleCreated(); });
  platform.SetCloseHandler([&] { application.Terminate(); });
  platform.SetDpiHandler([&](std::uint32_t dpi) { application.Guard([&] { form.DpiChanged(dpi); }); });
  window.Present(form.Picture());
  platform.TakePictureChanged();

  // Form2, the About window, made when first asked for (it needs GTK).
  std::unique_ptr<TForm2> about;
  platform.SetAboutHandler([&] {
    if (!about && application.EnsureGtk()) about = std::make_unique<TForm2>();
    if (about) about->Show();
  });
  platform.SetOwnWindowTest([&](WindowHandle w) { return about && about->Owns(w); });

  // The context menu, on a right-click on the figure.
  std::unique_ptr<PopupMenu1> menu;
  application.SetModalHandler([&](bool modal) { window.SetTakesInput(!modal); });
  window.SetContextMenuHandler([&](int rootX, int rootY) {
    if (application.Modal() || !application.EnsureGtk()) return;
    if (!menu) menu = std::make_unique<PopupMenu1>();
    application.HoldTicks(true);
    menu->Popup(rootX, rootY, form.N1Caption(), form.N4Caption(), [&](int command) {
      if (command == kMenuClosed) {
        application.HoldTicks(false);
        return;
      }
      application.Guard([&] {
        switch (command) {
          case kMenuN1: form.N1Click(); break;
          case kMenuN4: form.N4Click(); break;
          case kMenuN5: form.N5Click(); break;
          case kMenuN3: form.N3Click(); break;
          default: break;
        }
      });
    });
  });

  // Show Form1 and run the loop.
  window.SetVisible(true);
  XFlush(x.Get());
  application.Run(
      [&] {
        platform.BeginTick();
        application.Guard([&] { form.Timer1Timer(); });
      },
      [&] {
        if (platform.TakePictureChanged()) window.Present(form.Picture());
        // Until the events read while sending have been handled and what
        // their handling asked for has been sent too; a still tick sends
        // nothing and makes no call here.
        do {
          pump(false);
        } while (x.FlushRequests());
      },
      [&] { return form.IdleWaitMs(platform.GetTickCount()); });

  // Shutdown: the last form created goes first.
  platform.SetAboutHandler(nullptr);
  platform.SetDpiHandler(nullptr);
  platform.SetOwnWindowTest(nullptr);
  menu.reset();
  about.reset();
  window.SetVisible(false);
  application.Guard([&] { form.FormDestroy(); });
  platform.SetMascotWindow(nullptr);
  shown = nullptr;
  return 0;
}

}  // namespace
}  // namespace murla::x11

int main() { return murla::x11::RunProgram(); }
