// The figure drawn by GNOME Shell (murla's extension): murla sends each
// picture once, as premultiplied RGBA with a number, and then tells the
// extension which number to show, where, at what scale and opacity; the
// changes of one turn of the loop go as one call. The extension picks only
// the figure's pixels, so clicks elsewhere reach the windows below; a
// right-click on them, and the pointer's coming, moving and going, come back
// through the window source. The menu opens
// at a small window of murla's own under the pointer.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "wayland/figure.h"

namespace murla::wayland {

class ShellFigure final : public Figure {
 public:
  // Over the bus to the Shell's connection `shell`; hidden at first.
  ShellFigure(GDBusConnection* bus, std::string shell, TPoint place, std::int32_t scale, std::int32_t factor);
  ~ShellFigure() override;
  ShellFigure(const ShellFigure&) = delete;
  ShellFigure& operator=(const ShellFigure&) = delete;

  TRect Rect() const override;
  void Move(TPoint place) override;
  void SetVisible(bool visible) override;
  void SetScale(std::int32_t scale) override;
  void OutputsChanged(std::int32_t factor) override;
  void SetAlpha(std::uint8_t alpha) override;
  void Present(const TBitmap& picture) override;

  // A right-click on the figure at (x, y), in the Shell's logical pixels.
  void OnContextMenu(int x, int y);
  // The pointer on the figure at (x, y), or off it (logical pixels).
  void OnPointer(bool on, int x, int y);

 private:
  void Changed();
  void Send();
  void Call(const char* method, GVariant* args);
  static gboolean OnIdle(gpointer self);

  GDBusConnection* bus_;
  std::string shell_;
  TPoint place_;
  std::int32_t scale_;
  std::int32_t factor_;
  std::uint8_t alpha_ = 255;
  bool visible_ = false;
  bool shown_ = false;  // what the Shell was last told
  std::uint32_t frame_ = 0;  // 0: none yet
  std::unordered_map<std::string, std::uint32_t> frames_;  // the pictures sent (RGBA) → their numbers
  guint idle_ = 0;
  GtkWidget* anchor_ = nullptr;  // where the menu opens
};

}  // namespace murla::wayland
