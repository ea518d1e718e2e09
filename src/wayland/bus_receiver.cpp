/*
 * Puts one D-Bus object on the session bus for a single sender's connection and turns its calls
 * into a window list and handler calls; it also gives small helpers for synchronous calls, the
 * session bus and name owners. Register clears the old object and list, then registers
 * kIntrospection's interface with kVTable, whose callback forwards each call to OnCall. OnCall
 * rejects other senders, replies at once, then sends Chord, ContextMenu and Pointer to the
 * handlers and parses Update's text into list_. WaitForFirstList pumps the default main context,
 * which is where OnCall runs, until heard_ is set.
 */
#include "wayland/bus_receiver.h"

#include <unistd.h>

#include <cstdio>

namespace murla::wayland {
namespace {

// Register parses this XML. Its four methods and their argument types are what OnCall unpacks, so
// each method name and format string there must match what is declared here.
constexpr const char* kIntrospection =
    "<node><interface name='org.murla.WindowList'>"
    "<method name='Update'><arg type='s' name='list' direction='in'/></method>"
    "<method name='Chord'/>"
    "<method name='ContextMenu'><arg type='i' name='x' direction='in'/><arg type='i' name='y' direction='in'/>"
    "</method>"
    "<method name='Pointer'><arg type='b' name='on' direction='in'/><arg type='i' name='x' direction='in'/>"
    "<arg type='i' name='y' direction='in'/></method>"
    "</interface></node>";

constexpr gint kCallTimeoutMs = 10000;

// Only method_call is set; with the property getter and setter null, the object has no properties.
// The lambda captures nothing, so it converts to the function pointer the vtable needs. `self` is
// the BusReceiver that Register passes as user data.
const GDBusInterfaceVTable kVTable = {
    [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
       GDBusMethodInvocation* invocation, gpointer self) {
      static_cast<BusReceiver*>(self)->OnCall(sender, method, parameters, invocation);
    },
    nullptr, nullptr, {}};

}  // namespace

GVariant* CallOnBus(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
                    GVariant* args, const GVariantType* answer, std::string& whyNot, gint timeoutMs) {
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(bus, dest, path, iface, method, args, answer, G_DBUS_CALL_FLAGS_NONE,
                                                 timeoutMs, nullptr, &error);
  // On failure the reason is prefixed with the method, giving for example "GetNameOwner: " plus
  // the library's message. A non-null result belongs to the caller.
  if (result == nullptr) {
    whyNot = std::string(method) + ": " + error->message;
    g_error_free(error);
  }
  return result;
}

GDBusConnection* SessionBus(std::string& whyNot) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    whyNot = std::string("no session bus: ") + error->message;
    g_error_free(error);
  }
  return bus;
}

// Asks the bus daemon itself which unique connection name currently owns `name`. An unowned name
// comes back as an error reply, so the result is empty and whyNot is set.
std::string OwnerOf(GDBusConnection* bus, const char* name, std::string& whyNot) {
  GVariant* owner = CallOnBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "GetNameOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), whyNot);
  if (owner == nullptr) return {};
  const gchar* unique = nullptr;
  // "&s" only borrows the string inside the variant, so it is copied into result before the unref.
  g_variant_get(owner, "(&s)", &unique);
  std::string result = unique;
  g_variant_unref(owner);
  return result;
}

bool BusReceiver::Register(GDBusConnection* bus, const std::string& sender, std::string& whyNot) {
  // Unregistering and clearing first lets a second Register replace the earlier object and restart
  // the wait for a first list.
  Unregister();
  Clear();
  sender_ = sender;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  objectId_ =
      g_dbus_connection_register_object(bus, kObjectPath, node->interfaces[0], &kVTable, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (objectId_ == 0) {
    whyNot = std::string("cannot put the window list's object on the bus: ") + error->message;
    g_error_free(error);
    return false;
  }
  // bus_ is set only on success, so Unregister (and the destructor) act only on an object that was
  // really registered. The extra reference keeps the connection alive while the object is on it.
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  return true;
}

void BusReceiver::Unregister() {
  if (bus_ == nullptr) return;
  g_dbus_connection_unregister_object(bus_, objectId_);
  objectId_ = 0;
  g_object_unref(bus_);
  bus_ = nullptr;
}

bool BusReceiver::WaitForFirstList(gint64 timeoutUs) {
  const gint64 deadline = g_get_monotonic_time() + timeoutUs;
  while (!heard_ && g_get_monotonic_time() < deadline) {
    // Nothing blocks here: when the context had nothing to dispatch, the loop sleeps 1 ms instead
    // of spinning. With timeoutUs 2000000 it gives up after about two seconds.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return heard_;
}

void BusReceiver::OnCall(const gchar* sender, const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation) {
  // Calls from any other connection get AccessDenied, with a message such as "only the KWin script
  // sends the window list" built from who_.
  if (sender == nullptr || sender_ != sender) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               (std::string("only ") + who_ + " sends the window list").c_str());
    return;
  }
  // The empty reply goes out before any work. The sender's call therefore completes whatever the
  // handlers do, and an unreadable list is only reported on stderr.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (g_strcmp0(method, "Chord") == 0) {
    // g_get_monotonic_time counts microseconds, and dividing by 1000 gives the milliseconds
    // ChordPresses expects. The press is recorded even with no chord handler, so repeats are still
    // folded.
    if (presses_.IsNewPress(g_get_monotonic_time() / 1000) && handlers_.chord) handlers_.chord();
    return;
  }
  if (g_strcmp0(method, "ContextMenu") == 0) {
    gint x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    if (handlers_.contextMenu) handlers_.contextMenu(x, y);
    return;
  }
  if (g_strcmp0(method, "Pointer") == 0) {
    gboolean on = FALSE;
    gint x = 0, y = 0;
    g_variant_get(parameters, "(bii)", &on, &x, &y);
    if (handlers_.pointer) handlers_.pointer(on != FALSE, x, y);
    return;
  }
  const gchar* text = nullptr;
  g_variant_get(parameters, "(&s)", &text);
  std::string error;
  if (!ReadWindowList(text, getpid(), ids_, list_, error)) {
    std::fprintf(stderr, "murla: %s sent a list that cannot be read: %s\n", who_, error.c_str());
    return;
  }
  // The first list is the start's; the later ones are changes.
  const bool first = !heard_;
  heard_ = true;
  if (!first && handlers_.changed) handlers_.changed();
}

}  // namespace murla::wayland
