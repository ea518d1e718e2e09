// TForm1: the mascot window's state and behaviour, free of any platform.
// The backend owns the real window and forwards its events here; everything
// the mascot does reaches the world through Platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ini_file.h"
#include "engine/menu.h"
#include "engine/picture.h"
#include "engine/platform.h"
#include "engine/png_object.h"
#include "engine/random.h"
#include "engine/types.h"

namespace murla {

class TForm1 {
 public:
  // Size of the window and of the part of the picture it shows.
  static constexpr std::int32_t kClientWidth = 250;
  static constexpr std::int32_t kClientHeight = 250;
  // The window picture is taller than the window; its bottom rows never show.
  static constexpr std::int32_t kPictureWidth = 250;
  static constexpr std::int32_t kPictureHeight = 300;
  static constexpr std::int32_t kStartLeft = 362;
  static constexpr std::int32_t kStartTop = 154;
  static constexpr const char* kCaption = "Мурла";

  // The animation draws its random numbers from `draws`.
  TForm1(Platform& platform, DrawSource& draws);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // --- Handlers -------------------------------------------------------------
  void FormCreate();
  void FormDestroy();
  // The backend has created the window: apply the layered attributes.
  void HandleCreated();
  // One tick: chord, perch search, placement, the full-screen courtesy,
  // animation step, fade step.
  void Timer1Timer();
  // The monitors or their DPI may have changed (the backend's notice; the
  // tick asks again after every move): unless the settings file fixes the
  // scale, the window takes the scale for the monitor under the figure's
  // seat at once, and the next tick places it afresh.
  void DisplayChanged();
  // The window has been moved by someone else (another program, the system
  // after a display change) to (left, top): Left and Top follow it without a
  // call to the system, so the next tick puts the window back on its perch.
  void WindowMoved(std::int32_t left, std::int32_t top);
  void N1Click();  // fading on/off
  void N4Click();  // sounds on/off
  // Start at login on/off: the system's entry is written or removed, and
  // the caption tells what the entry then says, also when that failed.
  void N7Click();
  void N5Click();  // About
  void N3Click();  // close
  // The item of that command was chosen.
  void MenuCommandChosen(MenuCommand command);
  // The menu is opening: the start-at-login caption follows the system's
  // entry as it is now, which another program may have changed.
  void MenuOpening() { ReadAutostart(); }
  // The menu's items with the captions as they read now.
  std::vector<MenuItem> Menu() const { return MenuItems(n1Caption_, n4Caption_, n7Caption_); }

  // --- Behaviour ------------------------------------------------------------
  bool StepAnimation();
  WindowHandle FindPerchWindow();
  void DrawFrame(std::int32_t x, std::int32_t y);
  void PlaySoundCue(std::int32_t number);
  void FadeStep();
  void Close();
  // The monitor under the figure's seat (SeatPoint): the figure's monitor,
  // for the display scale and the full-screen courtesy alike.
  // Asked of the platform again only when the seat has moved or the
  // displays have changed.
  Monitor SeatMonitor();
  // Hides the window while a full-screen program is in the foreground on
  // its monitor and shows it again once none is; a no-op while the settings
  // file's HideInFullscreen is 0.
  void KeepOutOfFullScreen();

  // When the next tick is needed (engine.h). Both answers come from the
  // same two clocks: the end of the frame's hold and the fade's next gate.
  //
  // For a loop that polls the desktop (the Windows program): how long it may
  // wait for messages before the next tick could change anything: the end of
  // the frame's hold, the fade's next gate while fading is on, and at most
  // kPollMs for the perch, the chord and the cursor.
  static constexpr std::uint32_t kPollMs = 8;
  std::uint32_t IdleWaitMs(TickCount now) const;
  // For a loop that is woken by the window system's events (a window moved,
  // the pointer over the figure, a key of the chord): how long it may sleep
  // with no event before a tick is due. 0 when the last tick moved the
  // window, changed its scale or found another perch (the next tick
  // finishes that: the one-tick lag of following); else the end of the
  // frame's hold, and the fade's next gate while the fade is under way
  // (fading is on and its last step did not find it at rest); kNoTickDue
  // when nothing is due.
  static constexpr std::uint32_t kNoTickDue = UINT32_MAX;
  std::uint32_t TickDueInMs(TickCount now) const;
  // The window the last perch search found, and the rectangle that the last
  // tick read of the window found by the search before it.
  WindowHandle PerchWindow() const { return FPerchWnd; }
  const TRect& PerchRect() const { return FPerchRect; }

  // --- Window properties ----------------------------------------------------
  // Setting a property to the value it holds makes no call to the system.
  std::int32_t Left() const { return left_; }
  std::int32_t Top() const { return top_; }
  // The window is the picture's top 250 by 250 points at the display scale.
  std::int32_t Width() const { return kClientWidth * scale_; }
  std::int32_t Height() const { return kClientHeight * scale_; }
  // Screen pixels per picture pixel, 1 or more (engine/scale.h).
  std::int32_t Scale() const { return scale_; }
  // False while the window is hidden for a full-screen program.
  bool Visible() const { return visible_; }
  // The window whose rectangle gave the mascot its place (the perch found a
  // tick before); it stays named while no other takes its place, also after
  // it has gone. kNoWindow before the first.
  WindowHandle SeatWindow() const { return seatWindow_; }
  // The settings file's switch for the full-screen courtesy (default on).
  bool HideInFullscreen() const { return hideInFullscreen_; }
  void SetLeft(std::int32_t value);
  void SetTop(std::int32_t value);
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool value);
  std::uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
  void SetAlphaBlendValue(std::uint8_t value);
  TColor TransparentColorValue() const { return clFuchsia; }

  // The bitmap of Image1: 250 by 300, the window shows its top 250 rows.
  const TBitmap& Picture() const { return picture_; }
  const std::string& N1Caption() const { return n1Caption_; }
  const std::string& N4Caption() const { return n4Caption_; }
  const std::string& N7Caption() const { return n7Caption_; }

  Platform& platform() const { return platform_; }

  // --- Fields -----------------------------------------------------------------
  // All zero when the object is made; FormCreate sets some of them. Only the
  // form's own code uses them; the tests reach them through TForm1Seam
  // (sim/form_seam.h).
 private:
  friend class TForm1Seam;

  WindowHandle FPerchWnd = kNoWindow;  // window found by the last perch search
  TRect FPerchRect;                    // its rectangle at the last search
  WindowHandle seatWindow_ = kNoWindow;  // the window FPerchRect was read from
  std::int32_t FPerchX = 0;            // the window's next Left
  std::unique_ptr<TPNGObject> FFrameImage;  // the frame on show
  TickCount FFrameTick = 0;            // when the frame on show was put up
  std::uint32_t FFrameDelay = 0;       // how long it is held, ms
  std::int32_t FPhase = 0;             // phase within the running animation
  std::int32_t FAnimation = 0;         // the running animation, 0..5
  TickCount FFadeTick = 0;             // when the fade last took a step
  bool FSoundsEnabled = false;         // sound cues on or off
  std::unique_ptr<TIniFile> FSettings; // config.ini

  // The tick timing's own clocks (IdleWaitMs, TickDueInMs): from `now`, the
  // end of the frame's hold and the fade's next gate; 0 once due.
  std::uint32_t FrameDueInMs(TickCount now) const;
  std::uint32_t FadeGateInMs(TickCount now) const;

  void ApplyOpacity();
  void LoadFrame(const char* name);
  void PutUpFrame(const char* name);
  // The animation's random draws: a uniform integer in 0..n-1, and a re-seed.
  std::int32_t Draw(std::int32_t n);
  void Reseed();
  void Stamp();
  void Hold(std::uint32_t ms);
  void SetN1Caption();
  void SetN4Caption();
  // Reads the start-at-login entry into autostart_ and N7's caption.
  void ReadAutostart();
  void ReadSettings();
  void SetScale(std::int32_t value);
  void SetVisible(bool value);

  Platform& platform_;
  DrawSource& draws_;
  bool handleCreated_ = false;
  std::int32_t left_ = kStartLeft;
  std::int32_t top_ = kStartTop;
  bool alphaBlend_ = false;
  std::uint8_t alphaBlendValue_ = 255;
  std::int32_t scaleSetting_ = 0;  // the Scale key: 1..4 fixes the scale, else automatic
  std::int32_t scale_ = 1;
  bool hideInFullscreen_ = true;
  bool visible_ = true;
  // What the last tick left for the next one (TickDueInMs): it moved the
  // window, changed its scale or found another perch; and the fade's last
  // step found it at rest (fading on, the opacity already where the cursor
  // asks), so that only the cursor or a new picture or place can start it.
  bool settling_ = false;
  bool fadeResting_ = false;
  // The monitor under the seat at seatPoint_, while seatKnown_.
  bool seatKnown_ = false;
  TPoint seatPoint_;
  Monitor seatMonitor_;
  TBitmap picture_;
  std::string n1Caption_ = "Прозрачность";
  std::string n4Caption_ = "Звуки";
  // Whether the system starts this very executable at login, as last read.
  bool autostart_ = false;
  std::string n7Caption_ = "Автозапуск";
};

// Whether a window's frame and state let it carry the mascot: a title bar
// (or dialog frame), a sizing border, or maximised.
bool HasPerchFrame(const WindowTraits& traits);

// Whether a window may carry the mascot: wide enough, right edge far enough
// right of the virtual screen's left edge `screenLeft` (0 with one monitor),
// and HasPerchFrame.
bool IsPerchCandidate(Platform& platform, WindowHandle window, std::int32_t screenLeft = 0);

// Whether `window` (the foreground window) is a full-screen program on
// `monitor` (the figure's): a visible window, not the desktop's or this
// program's own, whose rectangle covers the whole of the monitor's rectangle
// and which the window system does not say is other than full screen (a
// maximised window on a monitor with no panel covers it too).
bool IsFullScreenWindow(Platform& platform, WindowHandle window, const TRect& monitor);

// Whether the cursor rests on a visible pixel of the mascot.
bool IsCursorOverMascot(const TForm1& form);

}  // namespace murla
