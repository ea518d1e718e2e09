/*
 * Handles murla's start on GNOME Shell when its extension does not take it. StartOnGnome calls
 * Start with mayEnable true. Start tries the source. After a refusal it reads ExtensionFacts from
 * the data folders, the org.gnome.shell settings and the Shell's extensions interface, but only
 * for NotRunning. PlanAfterRefusal turns the refusal and facts into one step: enable the extension
 * now and attach once more, add it to enabled-extensions for the next login and show a dialog,
 * quit, or fall back. The asked file beside the settings file records that murla enabled the
 * extension, and ReadExtensionFacts reads its existence back as enabledBefore.
 */
#include "wayland/gnome_first_start.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "linux/files.h"
#include "wayland/bus_receiver.h"

namespace murla::wayland {
namespace {

constexpr const char* kMessage =
    "Мурле нужно её расширение для GNOME Shell. Мурла его включила, но GNOME загрузит его только при следующем "
    "входе в систему: выйдите из сеанса и войдите снова. До тех пор Мурла сидит только на окнах X11.\n\n"
    "Murla needs its GNOME Shell extension. Murla has enabled it, but GNOME loads it only at your next login: "
    "log out and back in. Until then Murla sits on X11 windows only.";

// The Shell's own extensions interface. (The bus name
// org.gnome.Shell.Extensions is another process, started on demand, which
// forwards to it and opens extensions' preferences.)
constexpr const char* kShellName = "org.gnome.Shell";
constexpr const char* kShellPath = "/org/gnome/Shell";
constexpr const char* kExtensionsInterface = "org.gnome.Shell.Extensions";
// The Shell answers at once or not at all: a short wait, never a hang.
constexpr gint kShellTimeoutMs = 5000;
// Compared with GetExtensionInfo's "type", which reaches ReadExtensionFacts as a double; it
// decides whether the user's main extensions switch counts for this extension.
constexpr double kPerUserType = 2;  // GetExtensionInfo's "type" of an extension in the user's data folder

// The user's org.gnome.shell settings, or null when the schema is not
// installed.
GSettings* ShellSettings() {
  // g_settings_new treats a schema that is not installed as a fatal error, so the schema is looked
  // up first; the recursive lookup also searches parent sources.
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema = schemas != nullptr ? g_settings_schema_source_lookup(schemas, "org.gnome.shell", TRUE)
                                               : nullptr;
  if (schema == nullptr) return nullptr;
  // Only the schema's existence matters, so the reference is dropped at once.
  g_settings_schema_unref(schema);
  return g_settings_new("org.gnome.shell");
}

bool HasExtensionIn(const gchar* dataDir) {
  // The extension counts as present in a folder only when its metadata.json is a regular file at
  // <dataDir>/gnome-shell/extensions/murla@murla.
  gchar* metadata =
      g_build_filename(dataDir, "gnome-shell", "extensions", GnomeSource::kExtension, "metadata.json", nullptr);
  const bool found = g_file_test(metadata, G_FILE_TEST_IS_REGULAR);
  g_free(metadata);
  return found;
}

// Adds the extension to the user's enabled extensions; false with the
// reason.
bool EnableAtNextLogin(std::string& whyNot) {
  GSettings* settings = ShellSettings();
  if (settings == nullptr) {
    whyNot = "no org.gnome.shell settings schema";
    return false;
  }
  gchar** enabled = g_settings_get_strv(settings, "enabled-extensions");
  bool ok = true;
  // When murla@murla is already listed, nothing is written and the result stays true, so a
  // repeated call never adds a duplicate entry.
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
  // Flushes the write to the settings backend before murla goes on to fall back and perhaps exit.
  g_settings_sync();
  g_object_unref(settings);
  return ok;
}

// Asks the Shell to enable the extension it has; false with the reason.
bool EnableExtensionNow(std::string& whyNot) {
  GDBusConnection* bus = SessionBus(whyNot);
  if (bus == nullptr) return false;
  GVariant* answer = CallOnBus(bus, kShellName, kShellPath, kExtensionsInterface, "EnableExtension",
                               g_variant_new("(s)", GnomeSource::kExtension), G_VARIANT_TYPE("(b)"), whyNot,
                               kShellTimeoutMs);
  g_object_unref(bus);
  // A failed call returns false with whatever reason CallOnBus left in whyNot.
  if (answer == nullptr) return false;
  gboolean enabled = FALSE;
  g_variant_get(answer, "(b)", &enabled);
  g_variant_unref(answer);
  // The Shell can answer with false without any D-Bus error; that case also gets a reason.
  if (!enabled) whyNot = "GNOME Shell did not enable it";
  return enabled != FALSE;
}

void RememberEnabled(const std::string& askedFile, const char* how) {
  // Writes one line, "murla@murla <how>". Only the file's existence is read back, as
  // enabledBefore. With no settings file the path is empty and nothing is remembered.
  if (!askedFile.empty()) desktop::WriteWholeFile(askedFile, std::string(GnomeSource::kExtension) + " " + how + "\n");
}

// The dialog that asks for a new login; GTK on the X display (XWayland).
void ShowLoginDialog() {
  // The backend is chosen before gtk_init_check so the dialog opens on XWayland. If GTK cannot
  // start, no dialog is shown and the fallback goes on silently.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                             kMessage);
  gtk_window_set_title(GTK_WINDOW(dialog), "Мурла / Murla");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

std::string AskedFilePath(const std::string& settingsFile) {
  const std::size_t slash = settingsFile.rfind('/');
  // For example, "/a/b/config.ini" gives "/a/b/gnome-extension-asked", while a bare "config.ini"
  // with no slash gives an empty path.
  if (slash == std::string::npos) return {};
  return settingsFile.substr(0, slash + 1) + "gnome-extension-asked";
}

ExtensionFacts ReadExtensionFacts(const std::string& askedFile) {
  ExtensionFacts facts;
  facts.enabledBefore = !askedFile.empty() && g_file_test(askedFile.c_str(), G_FILE_TEST_EXISTS);
  facts.installed = HasExtensionIn(g_get_user_data_dir());
  // Records whether the user's own folder had the extension before the system folders are tried;
  // that loop stops at the first folder that has it.
  const bool inUserFolder = facts.installed;
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr && !facts.installed; ++dir)
    facts.installed = HasExtensionIn(*dir);

  // Stays 0 when the Shell does not answer or sends no "type"; perUser then rests only on the
  // Unknown-state, user-folder case.
  double type = 0;
  std::string whyNot;
  GDBusConnection* bus = SessionBus(whyNot);
  GVariant* info = bus == nullptr ? nullptr
                                  : CallOnBus(bus, kShellName, kShellPath, kExtensionsInterface,
                                              "GetExtensionInfo", g_variant_new("(s)", GnomeSource::kExtension),
                                              G_VARIANT_TYPE("(a{sv})"), whyNot, kShellTimeoutMs);
  facts.shellAnswers = info != nullptr;
  // With no answer, error carries the call's failure reason instead of the Shell's error text.
  if (info == nullptr) facts.error = whyNot;
  if (info != nullptr) {
    GVariant* dict = g_variant_get_child_value(info, 0);
    double state = 0;
    // The state arrives as a double; a missing key or another type leaves state as Unknown.
    if (g_variant_lookup(dict, "state", "d", &state)) facts.state = StateFromShell(state);
    const gchar* error = nullptr;
    // "&s" borrows the string from dict, so it is copied into facts.error before dict is released.
    if (g_variant_lookup(dict, "error", "&s", &error)) facts.error = error;
    g_variant_lookup(dict, "type", "d", &type);
    g_variant_unref(dict);
    g_variant_unref(info);
    GVariant* version = CallOnBus(bus, kShellName, kShellPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", kExtensionsInterface, "ShellVersion"), G_VARIANT_TYPE("(v)"),
                                  whyNot, kShellTimeoutMs);
    if (version != nullptr) {
      GVariant* value = nullptr;
      g_variant_get(version, "(v)", &value);
      // Only a string value is taken; anything else leaves shellVersion empty.
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) facts.shellVersion = g_variant_get_string(value, nullptr);
      g_variant_unref(value);
      g_variant_unref(version);
    }
  }
  if (bus != nullptr) g_object_unref(bus);

  // The user's "off": the Extensions app puts the extension in
  // disabled-extensions; its main switch turns off every extension of the
  // user's own folder.
  if (GSettings* settings = ShellSettings()) {
    gchar** disabled = g_settings_get_strv(settings, "disabled-extensions");
    // Example: the Shell has not read the extension (Unknown), it sits in the user's folder, and
    // disable-user-extensions is true, so switchedOff becomes true even though disabled-extensions
    // does not list it.
    const bool perUser = type == kPerUserType || (facts.state == ExtensionState::Unknown && inUserFolder);
    facts.switchedOff = g_strv_contains(disabled, GnomeSource::kExtension) ||
                        (perUser && g_settings_get_boolean(settings, "disable-user-extensions"));
    g_strfreev(disabled);
    g_object_unref(settings);
  }
  return facts;
}

namespace {

GnomeStart Start(GnomeSource& source, const std::string& askedFile, bool mayEnable, std::string& why,
                 const std::function<void(const std::string& why)>& fallingBack) {
  if (source.Start(why)) return GnomeStart::Started;
  const AttachRefusal refusal = source.Refusal();
  // With no refusal there are no facts to read: the source's own reason is passed to fallingBack
  // as it stands.
  if (refusal == AttachRefusal::NoRefusal) {
    // The Shell did not answer, or the extension sent no list.
    fallingBack(why);
    return GnomeStart::FallBack;
  }
  const ExtensionFacts facts =
      refusal == AttachRefusal::NotRunning ? ReadExtensionFacts(askedFile) : ExtensionFacts{};
  const GnomePlan plan = PlanAfterRefusal(refusal, source.RefusalMessage(), facts);
  switch (plan.step) {
    // Quit only sets why. As the header promises, fallingBack is not called here.
    case GnomeStep::Quit: why = plan.why; return GnomeStart::Quit;
    case GnomeStep::EnableNow: {
      std::string whyNot;
      // On the retry mayEnable is false, so a second EnableNow plan means the extension stayed off
      // after it was enabled. That falls back instead of recursing again.
      if (!mayEnable) whyNot = "it stayed off after it was enabled";
      if (!mayEnable || !EnableExtensionNow(whyNot)) {
        fallingBack(plan.why + ", and enabling it failed (" + whyNot + ")");
        return GnomeStart::FallBack;
      }
      // The asked file is written only after the Shell confirmed the enable.
      RememberEnabled(askedFile, "enabled");
      // Loaded now: attach again, and tell apart whatever stops that.
      return Start(source, askedFile, false, why, fallingBack);
    }
    case GnomeStep::EnableAtNextLogin: {
      std::string whyNot;
      if (!EnableAtNextLogin(whyNot)) {
        fallingBack("the GNOME Shell extension murla@murla is not loaded, and it cannot be enabled for the next "
                    "login (" + whyNot + ")");
        return GnomeStart::FallBack;
      }
      // Written before the dialog, so the dialog is shown once; the later enabledBefore keeps a
      // user's "off" from being undone.
      RememberEnabled(askedFile, "enabled for the next login; the user was told");
      // fallingBack runs before the dialog, which blocks until the user presses OK, matching the
      // FallBack contract in the header.
      fallingBack(plan.why);
      ShowLoginDialog();
      return GnomeStart::FallBack;
    }
    case GnomeStep::FallBack: break;
  }
  fallingBack(plan.why);
  return GnomeStart::FallBack;
}

}  // namespace

GnomeStart StartOnGnome(GnomeSource& source, const std::string& askedFile, std::string& why,
                        const std::function<void(const std::string& why)>& fallingBack) {
  // Only the outermost call may enable the extension.
  return Start(source, askedFile, true, why, fallingBack);
}

}  // namespace murla::wayland
