/*
 * Turns a refused attach to the GNOME Shell extension into a plan: a GnomeStep plus a message for
 * the user. RefusalOf reads the D-Bus error name, and StateFromShell reads the Shell's numeric
 * extension state into ExtensionFacts' terms. PlanAfterRefusal picks the step, sending a refusal
 * that means nothing answered to PlanForSilence. PlanForSilence weighs whether the Shell answered,
 * the state, and whether the extension is installed, switched off or was enabled before. Only
 * AnotherProgram plans Quit, and only the silence cases can plan enabling; all other paths fall
 * back.
 */
#include "wayland/gnome_extension_state.h"

namespace murla::wayland {
namespace {

constexpr const char* kExtension = "the GNOME Shell extension murla@murla";

// Empty text adds nothing; "timeout" becomes " (timeout)".
std::string Enclosed(const std::string& text) { return text.empty() ? std::string() : " (" + text + ")"; }

GnomePlan FallBack(std::string why) { return GnomePlan{GnomeStep::FallBack, std::move(why)}; }

// The extension is not running: why, and what helps.
GnomePlan PlanForSilence(const std::string& message, const ExtensionFacts& facts) {
  // With the Shell silent too, the call's message and facts.error are joined: "timeout" and "no
  // reply" give " (timeout; no reply)".
  if (!facts.shellAnswers)
    return FallBack(std::string(kExtension) + " does not answer, and GNOME Shell does not say why" +
                    Enclosed(message + (facts.error.empty() ? "" : "; " + facts.error)));
  switch (facts.state) {
    case ExtensionState::Unknown:
      // The checks run in this order: not installed, then switched off, then not enabled before.
      // EnableAtNextLogin is chosen only when all three pass that far.
      if (!facts.installed)
        return FallBack(std::string(kExtension) +
                        " is not installed (cmake --install puts it in <prefix>/share/gnome-shell/extensions)");
      if (facts.switchedOff) return FallBack(std::string(kExtension) + " is switched off");
      if (!facts.enabledBefore)
        return GnomePlan{GnomeStep::EnableAtNextLogin,
                         std::string(kExtension) +
                             " was installed after this login began: GNOME Shell loads it at the next login, "
                             "for which murla has enabled it"};
      return FallBack(std::string(kExtension) +
                      " is not loaded yet: GNOME Shell loads it at the next login (log out and back in)");
    case ExtensionState::Inactive:
      // An extension that is inactive although the user switched it off, or although it was
      // already enabled, is left alone. Only one never enabled gets EnableNow.
      if (facts.switchedOff || facts.enabledBefore)
        return FallBack(std::string(kExtension) + " is switched off (turn it on in GNOME's Extensions)");
      return GnomePlan{GnomeStep::EnableNow, std::string(kExtension) + " is not enabled"};
    case ExtensionState::OutOfDate:
      return FallBack(std::string(kExtension) + " is out of date for GNOME Shell" +
                      (facts.shellVersion.empty() ? std::string() : " " + facts.shellVersion) +
                      " (its metadata.json does not list this version)");
    case ExtensionState::Error:
      return FallBack(std::string(kExtension) + " failed in GNOME Shell" + Enclosed(facts.error));
    case ExtensionState::Active:
      return FallBack(std::string(kExtension) + " is running but does not answer" + Enclosed(message));
    // Other leaves the switch and gets the generic message below.
    case ExtensionState::Other: break;
  }
  return FallBack(std::string(kExtension) + " does not answer" + Enclosed(message));
}

}  // namespace

AttachRefusal RefusalOf(const std::string& name) {
  if (name.empty()) return AttachRefusal::Other;
  // These errors mean nothing answers at the extension's object, which is read as the extension
  // not running. An empty name, like any unlisted name, is Other.
  if (name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownObject" ||
      name == "org.freedesktop.DBus.Error.UnknownInterface")
    return AttachRefusal::NotRunning;
  if (name == "org.murla.Figure.Error.AnotherProgram") return AttachRefusal::AnotherProgram;
  if (name == "org.murla.Figure.Error.NotTheProgram") return AttachRefusal::NotTheProgram;
  if (name == "org.murla.Figure.Error.ChordTaken") return AttachRefusal::ChordTaken;
  return AttachRefusal::Other;
}

ExtensionState StateFromShell(double state) {
  // The comparisons are exact, so any value not named here, a fractional one included, is Other.
  if (state == 1) return ExtensionState::Active;
  if (state == 2 || state == 6) return ExtensionState::Inactive;
  if (state == 3) return ExtensionState::Error;
  if (state == 4) return ExtensionState::OutOfDate;
  return ExtensionState::Other;
}

GnomePlan PlanAfterRefusal(AttachRefusal refusal, const std::string& message, const ExtensionFacts& facts) {
  switch (refusal) {
    case AttachRefusal::NotRunning: return PlanForSilence(message, facts);
    case AttachRefusal::AnotherProgram:
      return GnomePlan{GnomeStep::Quit, "another murla is running in this GNOME session: " + std::string(kExtension) +
                                            " serves one murla at a time" + Enclosed(message)};
    case AttachRefusal::NotTheProgram:
      return FallBack(std::string(kExtension) + " serves only the murla installed beside it" + Enclosed(message));
    case AttachRefusal::ChordTaken:
      return FallBack("another GNOME shortcut holds Ctrl+Shift+F12, murla's close chord; free it for murla" +
                      Enclosed(message));
    // NoRefusal and Other share the generic fallback, with the message in brackets when there is
    // one.
    case AttachRefusal::NoRefusal:
    case AttachRefusal::Other: break;
  }
  return FallBack(std::string(kExtension) + " refused murla" + Enclosed(message));
}

}  // namespace murla::wayland
