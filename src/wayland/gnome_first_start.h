// murla's start on GNOME Shell: it attaches to its extension, and when the
// extension does not take it, it finds out why (gnome_extension_state.h)
// and does what helps. An extension the Shell found at its start, never
// enabled, is enabled at murla's first start and loads at once
// (org.gnome.Shell.Extensions.EnableExtension); one installed later loads
// only at the next login: murla then adds murla@murla to the user's enabled
// extensions (the org.gnome.shell settings key), says so once in a dialog in
// Russian and English, and meanwhile runs on X11 through XWayland. A file
// beside config.ini remembers that murla has enabled it, so that a later
// "off" by the user stays off.
#pragma once

#include <functional>
#include <string>

#include "wayland/gnome_extension_state.h"
#include "wayland/gnome_source.h"

namespace murla::wayland {

// The file that remembers that murla has enabled the extension, beside
// `settingsFile`; empty when there is no settings file.
std::string AskedFilePath(const std::string& settingsFile);

// What murla learns from the Shell and the disk when the extension does not
// answer; `askedFile` as above.
ExtensionFacts ReadExtensionFacts(const std::string& askedFile);

// Starts `source`; when the extension does not take murla, finds out why and
// does what helps (see above). Started: the source runs. FallBack:
// `fallingBack` has been called with why, before any dialog, and the dialog
// has closed. Quit: another murla runs, as `why` says; nothing is said yet.
enum class GnomeStart { Started, FallBack, Quit };
GnomeStart StartOnGnome(GnomeSource& source, const std::string& askedFile, std::string& why,
                        const std::function<void(const std::string& why)>& fallingBack);

}  // namespace murla::wayland
