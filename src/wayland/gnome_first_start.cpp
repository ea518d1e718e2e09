#include "wayland/gnome_first_start.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "linux/files.h"
#include "wayland/bus_receiver.h"
#include "wayland/gnome_source.h"

namespace murla::wayland {
namespace {

constexpr const char* kMessage =
    "Мурле нужно её расширение для GNOME Shell. Мурла его включила, но GNOME загрузит его только при следующем "
    "входе в систему: выйдите из сеанса и войдите снова. До тех пор Мурла сидит только на окнах X11.\n\n"
    "Murla needs its GNOME Shell extension. Murla has enabled it, but GNOME loads it only at your next login: "
    "log out and back in. Until then Murla sits on X11 windows only.";

// Adds the extension to the user's enabled extensions; false with the
// reason.
bool EnableAtNextLogin(std::string& whyNot) {
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema = schemas != nullptr ? g_settings_schema_source_lookup(schemas, "org.gnome.shell", TRUE)
                                               : nullptr;
  if (schema == nullptr) {
    whyNot = "no org.gnome.shell settings schema";
    return false;
  }
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.shell");
  gchar** enabled = g_settings_get_strv(settings, "enabled-extensions");
  bool ok = true;
  if (!g_strv_contains(enabled, GnomeSource::kExtension)) {
    GStrvBuilder* builder = g_strv_builder_new();
    g_strv_builder_addv(builder, const_cast<const char**>(enabled));
    g_strv_builder_add(builder, GnomeSource::kExtension);
    gchar** more = g_strv_builder_end(builder);
    g_strv_builder_unref(builder);
    ok = g_settings_set_strv(settings, "enabled-extensions", more);
    g_strfreev(more);
    if (!ok) whyNot = "the settings key cannot be written";
  }
  g_strfreev(enabled);
  g_settings_sync();
  g_object_unref(settings);
  return ok;
}

}  // namespace

bool EnableExtensionNow() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  std::string whyNot;
  GVariant* answer = CallOnBus(bus, "org.gnome.Shell.Extensions", "/org/gnome/Shell/Extensions",
                               "org.gnome.Shell.Extensions", "EnableExtension",
                               g_variant_new("(s)", GnomeSource::kExtension), G_VARIANT_TYPE("(b)"), whyNot);
  g_object_unref(bus);
  if (answer == nullptr) return false;
  gboolean enabled = FALSE;
  g_variant_get(answer, "(b)", &enabled);
  g_variant_unref(answer);
  return enabled;
}

std::string AskedFilePath(const std::string& settingsFile) {
  const std::size_t slash = settingsFile.rfind('/');
  if (slash == std::string::npos) return {};
  return settingsFile.substr(0, slash + 1) + "gnome-extension-asked";
}

void AskOnceForTheExtension(const std::string& askedFile) {
  if (askedFile.empty() || g_file_test(askedFile.c_str(), G_FILE_TEST_EXISTS)) return;
  std::string whyNot;
  if (!EnableAtNextLogin(whyNot)) {
    std::fprintf(stderr, "murla: cannot enable the GNOME Shell extension %s: %s\n", GnomeSource::kExtension,
                 whyNot.c_str());
    return;
  }
  desktop::WriteWholeFile(askedFile, std::string(GnomeSource::kExtension) + " enabled; the user was told\n");
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             kMessage);
  gtk_window_set_title(GTK_WINDOW(dialog), "Мурла / Murla");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace murla::wayland
