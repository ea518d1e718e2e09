// The close chord on sway: a key binding the program adds over IPC while it
// runs, whose "nop" command comes back as a binding event.
#pragma once

#include <string_view>

namespace murla::wayland::sway {

// The binding's command, seen again in the binding event.
inline constexpr const char* kChordCommand = "nop murla-chord";
// Added at start; --no-repeat: a held chord runs it once.
inline constexpr const char* kBindChord = "bindsym --no-repeat Ctrl+Shift+F12 nop murla-chord";
// Removed at exit.
inline constexpr const char* kUnbindChord = "unbindsym Ctrl+Shift+F12";

// Whether a configuration text (GET_CONFIG's "config") binds Ctrl+Shift+F12
// already, whatever the command and however the keys are written: then the
// program leaves the user's binding alone.
bool ConfigBindsChord(std::string_view config);

// Whether a binding event (its JSON text) is the chord's command.
bool IsChordEvent(std::string_view event);

}  // namespace murla::wayland::sway
