// Requests on sway's IPC socket that never wait: a request is written as far
// as the socket takes it at once (the rest when it can take more), and its
// answer goes to its callback from GLib's default main context when it has
// come whole. Sway answers a connection's requests in order. An answer that
// takes longer than the connection's patience, a closed socket or a message
// that is not sway's fail the connection: it closes, drops the requests it
// still holds (their callbacks never run) and calls its failure handler once.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace murla::wayland::sway {

class Requests {
 public:
  using Answered = std::function<void(std::string payload)>;
  using Failed = std::function<void(const std::string& why)>;

  Requests() = default;
  Requests(const Requests&) = delete;
  Requests& operator=(const Requests&) = delete;
  ~Requests() { Close(); }

  // Connects without waiting; false with the reason when the socket refuses
  // at once. `patienceMs`: how long an answer may take.
  bool Open(const std::string& path, guint patienceMs, Failed failed, std::string& whyNot);
  void Close();
  bool IsOpen() const { return socket_ != nullptr; }
  // Requests sent and not answered yet.
  std::size_t Waiting() const { return waiting_.size(); }

  void Request(std::uint32_t type, std::string_view payload, Answered answered);

 private:
  void Flush();
  void Fail(const std::string& why);
  void ArmPatience();
  static gboolean OnReadable(GSocket*, GIOCondition condition, gpointer self);
  static gboolean OnWritable(GSocket*, GIOCondition condition, gpointer self);
  static gboolean OnPatienceOut(gpointer self);

  GSocket* socket_ = nullptr;
  GSource* readable_ = nullptr;
  GSource* writable_ = nullptr;  // only while bytes wait to be written
  guint patienceId_ = 0;
  guint patienceMs_ = 0;
  bool connecting_ = false;
  std::string outgoing_;
  std::string incoming_;
  std::deque<Answered> waiting_;
  Failed failed_;
  // Changes with each Close: a callback that closed (or reopened) the
  // connection ends the reading of the old one's messages.
  std::uint64_t generation_ = 0;
};

}  // namespace murla::wayland::sway
