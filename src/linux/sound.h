// Sound output through the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service): one clip at a time, played in the background, a new
// clip cutting off the one that plays.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "linux/sound_wave.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace murla::desktop {

class SoundPlayer {
 public:
  SoundPlayer() = default;
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Starts playing the WAV bytes, which must stay valid for the life of the
  // program (they are played in place), and returns at once. The clip that
  // plays stops first. Without a sound server nothing plays; the first
  // attempt says so in one line on stderr. A connection that failed or was
  // lost (the server restarted) is made anew, without waiting, for the next
  // clip, which plays as soon as the server answers.
  void Play(const void* wav, std::size_t size);

 private:
  bool StartLoop();
  void Connect();       // with the loop locked: a new context, connecting
  void Disconnect();    // with the loop locked: drops the stream and context
  void StartPending();  // with the loop locked and the context ready
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool noLoop_ = false;  // the sound thread could not be made: never again
  // Whether the lack of a server has been told since the last connection
  // that worked (touched by both threads, under the loop's lock).
  std::atomic<bool> reported_{false};
  WaveClip pending_;  // waiting for the server connection
  WaveClip playing_;  // the clip of stream_
  bool hasPending_ = false;
};

}  // namespace murla::desktop
