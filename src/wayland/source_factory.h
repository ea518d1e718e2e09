// The window source for each kind of Wayland desktop.
#pragma once

#include <memory>

#include "linux/session_choice.h"
#include "wayland/window_source.h"

namespace murla::wayland {

// The source for `session`'s desktop, not started; null when this build has
// none for it.
std::unique_ptr<WindowSource> MakeWindowSource(desktop::Session session);

}  // namespace murla::wayland
