// Sway's IPC socket: "i3-ipc", the payload's length and the message type
// (both 32-bit, the machine's byte order), then the payload (JSON).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace murla::wayland::sway {

enum Message : std::uint32_t {
  kRunCommand = 0,
  kSubscribe = 2,
  kGetTree = 4,
  kGetConfig = 9,
};

// Events carry the high bit.
enum Event : std::uint32_t {
  kWorkspaceEvent = 0x80000000u,
  kWindowEvent = 0x80000003u,
  kBindingEvent = 0x80000005u,
  kShutdownEvent = 0x80000006u,
};

std::string Frame(std::uint32_t type, std::string_view payload);

// Takes the first whole message off the front of `buffer`.
enum class Taken { kNothingYet, kMessage, kGarbage };
Taken TakeMessage(std::string& buffer, std::uint32_t& type, std::string& payload);

// One connection to the socket whose requests wait for their answers (the
// start, before the main loop runs, and the end); closed with the object.
// sway_requests.h has the requests that never wait.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }

  // Connects; each request then waits at most timeoutSeconds.
  bool Open(const std::string& path, std::string& whyNot, guint timeoutSeconds = 5);
  void Close();
  bool IsOpen() const { return socket_ != nullptr; }
  GSocket* Socket() const { return socket_; }

  // Sends a message and waits (at most the timeout) for its answer.
  bool Request(std::uint32_t type, std::string_view payload, std::string& answer, std::string& whyNot);
  bool Send(std::uint32_t type, std::string_view payload, std::string& whyNot);
  // Reads what has arrived, without waiting, onto the buffer; false when the
  // socket has closed or failed.
  bool ReadArrived(std::string& buffer);

 private:
  GSocket* socket_ = nullptr;
};

}  // namespace murla::wayland::sway
