/*
 * Runs KWinSource's cycle. Start opens the session bus, finds KWin's unique name and registers the
 * receiver for that sender. LoadScript fills the built-in script with this connection's unique
 * name and the script name, writes it to a per-process file and has KWin load and run it.
 * WaitForFirstList then turns the default main context until the receiver has heard a list,
 * checking between times that KWin still has the script loaded. The file is deleted once a list
 * came; Stop unloads the script and deletes any file left.
 */
#include "wayland/kwin_source.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "wayland/kwin_script.h"

namespace murla::wayland {
namespace {

// A loaded machine may keep KWin from running the script for long: its first
// list is waited for as long as KWin answers and keeps the script loaded,
// asked every kFirstListCheckS seconds (KWin given kCheckTimeoutMs to
// answer), up to kFirstListLimitS seconds in all. A wait past kFirstListNoteS
// seconds is said on stderr.
constexpr guint kFirstListCheckS = 2;
// Each check is a blocking call, so one slow answer can hold the loop for up to this long.
constexpr gint kCheckTimeoutMs = 60000;
constexpr gint64 kFirstListNoteS = 10;
constexpr gint64 kFirstListLimitS = 180;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that itself contains `from` is not
  // replaced again; for example Replaced("a__X__b__X__", "__X__", "1") gives "a1b1".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

GVariant* Call(GDBusConnection* bus, const char* dest, const char* path, const char* iface, const char* method,
               GVariant* args, const GVariantType* answer, std::string& whyNot, gint timeoutMs = 10000) {
  return CallOnBus(bus, dest, path, iface, method, args, answer, whyNot, timeoutMs);
}

}  // namespace

KWinSource::KWinSource()
    : receiver_("the KWin script", {[this] { NotifyChanged(); }, [this] { NotifyChord(); }, nullptr, nullptr}) {}

bool KWinSource::Start(std::string& whyNot) {
  Stop();
  bus_ = SessionBus(whyNot);
  if (bus_ == nullptr) return false;
  const std::string kwin = OwnerOf(bus_, "org.kde.KWin", whyNot);
  if (kwin.empty()) {
    whyNot = "KWin is not on the session bus (" + whyNot + ")";
    Stop();
    return false;
  }
  // The receiver is registered before the script is loaded, so the object is there when the script
  // sends its first list.
  if (!receiver_.Register(bus_, kwin, whyNot) || !LoadScript(whyNot)) {
    Stop();
    return false;
  }
  if (!WaitForFirstList(whyNot)) {
    Stop();
    return false;
  }
  // Deleted only after a list came: KWin read the file by then.
  g_remove(scriptFile_.c_str());  // KWin has read it
  scriptFile_.clear();
  return true;
}

bool KWinSource::WaitForFirstList(std::string& whyNot) {
  // The script sends its first list as soon as it runs.
  const gint64 start = g_get_monotonic_time();
  bool check = false, noted = false;
  // The timer only raises the check flag every kFirstListCheckS seconds; the blocking iteration
  // below wakes for it or for a message.
  const guint timer = g_timeout_add_seconds(
      kFirstListCheckS,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_CONTINUE;
      },
      &check);
  while (!receiver_.Heard()) {
    g_main_context_iteration(nullptr, TRUE);
    if (receiver_.Heard() || !check) continue;
    check = false;
    // Whole seconds; the limit is tested only on timer ticks, so a run can last up to about one
    // check interval, plus one check call, past kFirstListLimitS.
    const gint64 waited = (g_get_monotonic_time() - start) / G_USEC_PER_SEC;
    if (waited >= kFirstListLimitS) {
      whyNot = "the KWin script sent no window list in " + std::to_string(waited) + " s";
      break;
    }
    std::string why;
    GVariant* answer = Call(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded",
                            g_variant_new("(s)", kScriptName), G_VARIANT_TYPE("(b)"), why, kCheckTimeoutMs);
    if (answer == nullptr) {
      whyNot = "KWin stopped answering before its script sent a window list (" + why + ")";
      break;
    }
    gboolean loaded = FALSE;
    g_variant_get(answer, "(b)", &loaded);
    g_variant_unref(answer);
    // Heard is tested again so a list that came during the blocking check still counts.
    if (!loaded && !receiver_.Heard()) {
      whyNot = "KWin unloaded the script before it sent a window list";
      break;
    }
    if (!noted && waited >= kFirstListNoteS && !receiver_.Heard()) {
      noted = true;
      std::fprintf(stderr, "murla: the KWin script has sent no window list in %d s; waiting while KWin answers\n",
                   static_cast<int>(waited));
    }
  }
  // The timer is removed on every exit. The result is whether a list was heard, not whether whyNot
  // was set.
  g_source_remove(timer);
  return receiver_.Heard();
}

bool KWinSource::LoadScript(std::string& whyNot) {
  // Unloading by name clears a script of the same name left loaded by an earlier run.
  UnloadScript();  // one an earlier run left, if any
  std::string text = Replaced(Replaced(kKWinScript, "__TARGET__", g_dbus_connection_get_unique_name(bus_)),
                              "__SCRIPT_NAME__", kScriptName);
  // The per-process name keeps two runs from sharing a file. G_FILE_SET_CONTENTS_CONSISTENT writes
  // through a temporary file and a rename, with mode 0600.
  gchar* file = g_strdup_printf("%s/murla-windows-%d.js", g_get_user_runtime_dir(), static_cast<int>(getpid()));
  scriptFile_ = file;
  g_free(file);
  GError* error = nullptr;
  if (!g_file_set_contents_full(scriptFile_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    whyNot = std::string("cannot write the KWin script: ") + error->message;
    g_error_free(error);
    return false;
  }
  GVariant* loaded = Call(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                          g_variant_new("(ss)", scriptFile_.c_str(), kScriptName), G_VARIANT_TYPE("(i)"), whyNot);
  if (loaded == nullptr) return false;
  gint id = -1;
  g_variant_get(loaded, "(i)", &id);
  g_variant_unref(loaded);
  if (id < 0) {
    whyNot = "KWin did not load the script";
    return false;
  }
  // Set before run is tried, so Stop unloads the script even when running it fails.
  loaded_ = true;
  // KWin 5 puts the script at /<id>, KWin 6 at /Scripting/Script<id>.
  std::string tried;
  // The KWin 6 path is tried first; `tried` keeps only the last failure's reason for the message.
  for (const char* format : {"/Scripting/Script%d", "/%d"}) {
    gchar* path = g_strdup_printf(format, id);
    GVariant* ran = Call(bus_, "org.kde.KWin", path, "org.kde.kwin.Script", "run", nullptr, nullptr, tried);
    g_free(path);
    if (ran != nullptr) {
      g_variant_unref(ran);
      return true;
    }
  }
  whyNot = "KWin did not run the script (" + tried + ")";
  return false;
}

void KWinSource::UnloadScript() {
  std::string whyNot;
  GVariant* done = Call(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                        g_variant_new("(s)", kScriptName), nullptr, whyNot);
  if (done != nullptr) g_variant_unref(done);
  // Cleared whatever KWin answered, so Stop does not unload again.
  loaded_ = false;
}

void KWinSource::Stop() {
  if (bus_ == nullptr) return;
  if (loaded_) UnloadScript();
  if (!scriptFile_.empty()) g_remove(scriptFile_.c_str());
  scriptFile_.clear();
  receiver_.Unregister();
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  bus_ = nullptr;
}

}  // namespace murla::wayland
