/*
 * Runs GnomeSource's attach cycle on the session bus. Start clears any earlier refusal, opens the
 * bus and finds the Shell's unique name. It registers the receiver for that name and calls Attach
 * on the extension's object. On refusal it stores the classified D-Bus error name and the
 * extension's message. Otherwise it waits for the first window list. Every failing step calls
 * Stop, which detaches only after a successful Attach, unregisters and releases the bus.
 */
#include "wayland/gnome_source.h"

namespace murla::wayland {
namespace {

constexpr gint64 kFirstListTimeoutUs = 10 * G_USEC_PER_SEC;
constexpr gint kAttachTimeoutMs = 10000;

}  // namespace

GnomeSource::GnomeSource()
    : receiver_("the GNOME Shell extension", {[this] { NotifyChanged(); }, [this] { NotifyChord(); },
                                              [this](int x, int y) {
                                                if (contextMenu_) contextMenu_(x, y);
                                              },
                                              [this](bool on, int x, int y) {
                                                if (pointer_) pointer_(on, x, y);
                                              }}) {}

bool GnomeSource::Start(std::string& whyNot) {
  // Stop first lets a repeated Start begin from nothing; clearing the refusal keeps an earlier
  // attempt's refusal from being reported.
  Stop();
  refusal_ = AttachRefusal::NoRefusal;
  refusalMessage_.clear();
  bus_ = SessionBus(whyNot);
  if (bus_ == nullptr) return false;
  shell_ = OwnerOf(bus_, kShellName, whyNot);
  if (shell_.empty()) {
    whyNot = "GNOME Shell is not on the session bus (" + whyNot + ")";
    Stop();
    return false;
  }
  if (!receiver_.Register(bus_, shell_, whyNot)) {
    Stop();
    return false;
  }
  GError* error = nullptr;
  // Attach goes to the Shell's unique name, the same sender the receiver was registered for.
  GVariant* version = g_dbus_connection_call_sync(bus_, shell_.c_str(), kFigurePath, kFigureInterface, "Attach",
                                                  nullptr, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kAttachTimeoutMs, nullptr, &error);
  if (version == nullptr) {
    gchar* name = g_dbus_error_get_remote_error(error);
    refusal_ = RefusalOf(name != nullptr ? name : "");
    g_free(name);
    // Stripping the remote-error prefix leaves only the extension's own text in refusalMessage_.
    g_dbus_error_strip_remote_error(error);
    refusalMessage_ = error->message;
    g_error_free(error);
    whyNot = std::string("the ") + kExtension + " extension refused Attach (" + refusalMessage_ + ")";
    Stop();
    return false;
  }
  g_variant_unref(version);
  // Set before the wait so that Stop sends Detach even when no list comes.
  attached_ = true;
  if (!receiver_.WaitForFirstList(kFirstListTimeoutUs)) {
    whyNot = std::string("the ") + kExtension + " extension sent no window list";
    Stop();
    return false;
  }
  return true;
}

void GnomeSource::Stop() {
  if (bus_ == nullptr) return;
  if (attached_) {
    std::string ignored;
    GVariant* done = CallOnBus(bus_, shell_.c_str(), kFigurePath, kFigureInterface, "Detach", nullptr, nullptr,
                               ignored);
    if (done != nullptr) g_variant_unref(done);
    attached_ = false;
  }
  receiver_.Unregister();
  // Flushes so Detach and the unregistration leave before the connection is released.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  bus_ = nullptr;
  shell_.clear();
}

}  // namespace murla::wayland
