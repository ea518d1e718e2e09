#include "wayland/source_factory.h"

namespace murla::wayland {
namespace {

// Stands in for the desktops' sources until they are built: no windows.
class EmptySource final : public WindowSource {
 public:
  const char* Name() const override { return "no windows"; }
  bool Start(std::string&) override { return true; }
  const WindowList& Windows() const override { return list_; }
  void Stop() override {}

 private:
  WindowList list_;
};

}  // namespace

std::unique_ptr<WindowSource> MakeWindowSource(desktop::Session) { return std::make_unique<EmptySource>(); }

}  // namespace murla::wayland
