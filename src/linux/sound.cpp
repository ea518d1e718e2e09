#include "linux/sound.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstring>

namespace murla::desktop {
namespace {

constexpr pa_usec_t kLatencyMs = 20;

// The clip's bytes belong to the program's resources: nothing to free.
void KeepBytes(void*) {}

void ReportNoServer(const char* why) {
  std::fprintf(stderr, "murla: no sound server (%s); silent until one answers\n", why);
}

}  // namespace

SoundPlayer::~SoundPlayer() {
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_lock(loop_);
  Disconnect();
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

bool SoundPlayer::StartLoop() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    return false;
  }
  return true;
}

void SoundPlayer::Connect() {
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Мурла");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "murla");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Мурла", props);
  pa_proplist_free(props);
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, &SoundPlayer::OnContextState, this);
  // Never start a sound server of our own: no server means no sound. The
  // connection is made on the sound thread; its state callback tells the
  // outcome.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (!reported_.exchange(true)) ReportNoServer(pa_strerror(pa_context_errno(context_)));
    Disconnect();
  }
}

void SoundPlayer::Disconnect() {
  if (stream_ != nullptr) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

void SoundPlayer::OnContextState(pa_context* context, void* param) {
  auto* self = static_cast<SoundPlayer*>(param);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      self->reported_ = false;  // a later loss is told again
      if (self->hasPending_) self->StartPending();
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The next clip connects anew.
      if (!self->reported_.exchange(true)) ReportNoServer(pa_strerror(pa_context_errno(context)));
      self->hasPending_ = false;
      break;
    default:
      break;
  }
}

void SoundPlayer::StartPending() {
  hasPending_ = false;
  if (stream_ != nullptr) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);  // cuts the clip that plays
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  const pa_sample_spec format{PA_SAMPLE_S16LE, pending_.rate, pending_.channels};
  stream_ = pa_stream_new(context_, "cue", &format, nullptr);
  if (stream_ == nullptr) return;
  // The whole clip goes to the server at once (a second or two of audio);
  // the sink is asked to keep a short latency, so that a clip cut off after
  // a tenth of a second has been heard for that long.
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kLatencyMs * PA_USEC_PER_MSEC, &format));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  playing_ = pending_;
  pa_stream_set_state_callback(stream_, &SoundPlayer::OnStreamState, this);
  if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
}

void SoundPlayer::OnStreamState(pa_stream* stream, void* param) {
  auto* self = static_cast<SoundPlayer*>(param);
  if (stream != self->stream_ || pa_stream_get_state(stream) != PA_STREAM_READY) return;
  // The whole clip at once, played in place; the server asks for no more.
  if (self->playing_.bytes > 0)
    pa_stream_write(stream, self->playing_.samples, self->playing_.bytes, KeepBytes, 0, PA_SEEK_RELATIVE);
  pa_operation* drain = pa_stream_drain(stream, nullptr, nullptr);
  if (drain != nullptr) pa_operation_unref(drain);
}

void SoundPlayer::Play(const void* wav, std::size_t size) {
  if (noLoop_) return;
  WaveClip clip;
  if (!ParseWave(wav, size, clip)) return;
  if (loop_ == nullptr && !StartLoop()) {
    ReportNoServer("cannot start the sound thread");
    noLoop_ = true;
    return;
  }
  pa_threaded_mainloop_lock(loop_);
  if (context_ != nullptr) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) Disconnect();
  }
  if (context_ == nullptr) Connect();
  if (context_ != nullptr) {
    pending_ = clip;
    hasPending_ = true;
    if (pa_context_get_state(context_) == PA_CONTEXT_READY) StartPending();
  }
  pa_threaded_mainloop_unlock(loop_);
}

}  // namespace murla::desktop
