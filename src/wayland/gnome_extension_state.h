// Why murla's GNOME Shell extension did not take murla, told apart, and what
// murla does about each: the extension's refusal (another murla is attached,
// the caller is not the murla installed beside it, Ctrl+Shift+F12 is held
// by another shortcut) or, when it does not answer at all, its state as the
// Shell reports it (not installed, installed after the login began, switched
// off, out of date, failed). Rules only: the facts are read elsewhere
// (gnome_first_start.h).
#pragma once

#include <string>

namespace murla::wayland {

// How the extension answered Attach, from the D-Bus error's name.
enum class AttachRefusal {
  NoRefusal,       // attached, or no answer at all
  NotRunning,      // no extension object on the Shell's connection
  AnotherProgram,  // another murla is attached
  NotTheProgram,   // the caller is not the murla installed beside the extension
  ChordTaken,      // another shortcut holds Ctrl+Shift+F12
  Other,           // anything else (a timeout, an error of the extension)
};
AttachRefusal RefusalOf(const std::string& dbusErrorName);

// The extension's state as org.gnome.Shell.Extensions.GetExtensionInfo gives
// it ("state"; GNOME 43 to 48 number them alike).
enum class ExtensionState {
  Unknown,    // the Shell has not read it: not installed, or installed after it started
  Active,     // 1
  Inactive,   // 2, or 6 (read but never enabled)
  Error,      // 3
  OutOfDate,  // 4: its metadata does not list this GNOME
  Other,
};
ExtensionState StateFromShell(double state);

// What murla knows when the extension does not answer.
struct ExtensionFacts {
  bool shellAnswers = true;  // org.gnome.Shell.Extensions answered GetExtensionInfo
  ExtensionState state = ExtensionState::Unknown;
  std::string error;         // the Shell's error text for Error; why the Shell did not answer
  std::string shellVersion;  // for OutOfDate
  bool installed = false;    // in a data folder the Shell reads (gnome-shell/extensions/murla@murla)
  bool switchedOff = false;  // in disabled-extensions, or user extensions switched off
  bool enabledBefore = false;  // murla has enabled it once already (the file beside config.ini)
};

enum class GnomeStep {
  EnableNow,          // the first start, the Shell has it: enable it and attach again
  EnableAtNextLogin,  // the first start, installed after the login began: enable it for the next login, say so once in a dialog, fall back
  FallBack,           // to X11 through XWayland, saying why
  Quit,               // another murla runs: say so and exit non-zero
};

struct GnomePlan {
  GnomeStep step = GnomeStep::FallBack;
  std::string why;  // for stderr, without "murla: "
};

// What to do when Attach did not take murla: `refusal` with the extension's
// message, and for NotRunning the facts read afterwards. murla enables the
// extension only at its first start, and never one the user switched off.
GnomePlan PlanAfterRefusal(AttachRefusal refusal, const std::string& message, const ExtensionFacts& facts);

}  // namespace murla::wayland
