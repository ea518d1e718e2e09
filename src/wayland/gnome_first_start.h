// murla on GNOME Shell without its extension running. An extension the
// Shell found at its start loads at once when enabled (org.gnome.Shell.
// Extensions.EnableExtension); one installed later loads only at the next
// login: murla then adds murla@murla to the user's enabled extensions (the
// org.gnome.shell settings key), says so once in a dialog in Russian and
// English, and meanwhile runs on X11 through XWayland. A file beside
// config.ini remembers that it has asked.
#pragma once

#include <string>

namespace murla::wayland {

// The file that remembers the question, beside `settingsFile`; empty when
// there is no settings file.
std::string AskedFilePath(const std::string& settingsFile);

// Asks the Shell to enable the extension now; true when it has loaded it.
bool EnableExtensionNow();

// Enables the extension for the next login and shows the dialog, unless
// `askedFile` exists; then writes it. GTK must be initialised. Returns after
// the dialog closes.
void AskOnceForTheExtension(const std::string& askedFile);

}  // namespace murla::wayland
