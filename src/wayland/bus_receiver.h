// The window list's object that murla puts on the session bus for a
// desktop's sender (the KWin script, the GNOME Shell extension): Update(s)
// with the list in JSON, Chord(), and for a figure the desktop draws
// ContextMenu(ii) and Pointer(bii). It answers only the sender's connection; the chord's
// repeats while the keys are held make one press.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "wayland/chord_presses.h"
#include "wayland/window_list_json.h"
#include "wayland/window_source.h"

namespace murla::wayland {

// A synchronous call; the answer (to unref), or nullptr with the reason.
GVariant* CallOnBus(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
                    GVariant* args, const GVariantType* answer, std::string& whyNot, gint timeoutMs = 10000);

// The session bus (to unref), or nullptr with the reason.
GDBusConnection* SessionBus(std::string& whyNot);

// The unique name that owns `name` on the bus; empty with the reason.
std::string OwnerOf(GDBusConnection* bus, const char* name, std::string& whyNot);

class BusReceiver {
 public:
  static constexpr const char* kObjectPath = "/org/murla/WindowList";
  static constexpr const char* kInterface = "org.murla.WindowList";

  struct Handlers {
    std::function<void()> changed;                // a new list (not the first)
    std::function<void()> chord;                  // once per press
    std::function<void(int x, int y)> contextMenu;  // a right-click on the figure
    std::function<void(bool on, int x, int y)> pointer;  // the pointer on the figure or off it
  };

  // `who` names the sender in messages ("the KWin script").
  BusReceiver(const char* who, Handlers handlers) : who_(who), handlers_(std::move(handlers)) {}
  BusReceiver(const BusReceiver&) = delete;
  BusReceiver& operator=(const BusReceiver&) = delete;
  ~BusReceiver() { Unregister(); }

  // Puts the object on `bus`, heard only from the connection `sender`.
  bool Register(GDBusConnection* bus, const std::string& sender, std::string& whyNot);
  void Unregister();
  // Runs the default main context until the first list came; false after
  // `timeoutUs`.
  bool WaitForFirstList(gint64 timeoutUs);
  bool Heard() const { return heard_; }
  const WindowList& Windows() const { return list_; }
  void Clear() {
    list_ = {};
    heard_ = false;
  }

  void OnCall(const gchar* sender, const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);

 private:
  const char* who_;
  Handlers handlers_;
  GDBusConnection* bus_ = nullptr;
  guint objectId_ = 0;
  std::string sender_;
  bool heard_ = false;
  WindowIds ids_;
  WindowList list_;
  ChordPresses presses_;
};

}  // namespace murla::wayland
