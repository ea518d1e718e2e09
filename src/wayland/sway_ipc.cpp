/*
 * Frames and unframes i3-ipc messages and runs a connection whose calls block until done or until
 * the socket's timeout. Frame writes the magic, the payload's length and the type (4 bytes each,
 * in the machine's byte order), then the payload; TakeMessage does the reverse on the front of a
 * receive buffer. Connection::Open makes a Unix stream socket with a timeout. Request sends
 * through Send and then reads until TakeMessage yields a whole answer, while ReadArrived drains
 * what has come without waiting. The socket is owned through socket_ and released by Close.
 */
#include "wayland/sway_ipc.h"

#include <gio/gunixsocketaddress.h>

#include <algorithm>
#include <cstring>

namespace murla::wayland::sway {
namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = 6;
// 6 bytes of magic, 4 of length and 4 of type: 14 bytes before each payload.
constexpr std::size_t kHeaderSize = kMagicSize + 8;
// 64 MiB: a header that claims more counts as garbage rather than leaving the buffer waiting for
// bytes that will never come.
constexpr std::uint32_t kLargest = 64u << 20;

// Sets whyNot to "what: message", or "what: closed" when there is no GError, frees the error and
// returns false so callers can return its result.
bool Failed(GError* error, const char* what, std::string& whyNot) {
  whyNot = std::string(what) + ": " + (error != nullptr ? error->message : "closed");
  if (error != nullptr) g_error_free(error);
  return false;
}

}  // namespace

std::string Frame(std::uint32_t type, std::string_view payload) {
  std::string out(kMagic, kMagicSize);
  auto size = static_cast<std::uint32_t>(payload.size());
  out.append(reinterpret_cast<const char*>(&size), 4);
  out.append(reinterpret_cast<const char*>(&type), 4);
  out.append(payload);
  return out;
}

Taken TakeMessage(std::string& buffer, std::uint32_t& type, std::string& payload) {
  if (buffer.size() < kHeaderSize) {
    // With fewer than 14 bytes, only the part of the magic received so far is checked: a buffer of
    // "i3-" is kNothingYet, while "xyz" is kGarbage.
    std::size_t start = std::min(buffer.size(), kMagicSize);
    return buffer.compare(0, start, kMagic, start) == 0 ? Taken::kNothingYet : Taken::kGarbage;
  }
  if (buffer.compare(0, kMagicSize, kMagic) != 0) return Taken::kGarbage;
  std::uint32_t size = 0;
  std::memcpy(&size, buffer.data() + kMagicSize, 4);
  std::memcpy(&type, buffer.data() + kMagicSize + 4, 4);
  if (size > kLargest) return Taken::kGarbage;
  // With a size of 100, the message is taken only once 114 bytes are there. Erasing it leaves any
  // next message at the front.
  if (buffer.size() < kHeaderSize + size) return Taken::kNothingYet;
  payload.assign(buffer, kHeaderSize, size);
  buffer.erase(0, kHeaderSize + size);
  return Taken::kMessage;
}

bool Connection::Open(const std::string& path, std::string& whyNot, guint timeoutSeconds) {
  // Reopening drops the old socket first. The timeout bounds each blocking send and receive that
  // follows.
  Close();
  GError* error = nullptr;
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &error);
  if (socket == nullptr) return Failed(error, "socket", whyNot);
  g_socket_set_timeout(socket, timeoutSeconds);
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  bool connected = g_socket_connect(socket, address, nullptr, &error);
  g_object_unref(address);
  if (!connected) {
    g_object_unref(socket);
    return Failed(error, path.c_str(), whyNot);
  }
  socket_ = socket;
  return true;
}

void Connection::Close() {
  if (socket_ == nullptr) return;
  g_socket_close(socket_, nullptr);
  g_object_unref(socket_);
  socket_ = nullptr;
}

bool Connection::Send(std::uint32_t type, std::string_view payload, std::string& whyNot) {
  if (socket_ == nullptr) return Failed(nullptr, "sway IPC", whyNot);
  std::string bytes = Frame(type, payload);
  GError* error = nullptr;
  std::size_t sent = 0;
  // A send may take only part of the bytes, so the loop resumes from the first unsent one.
  while (sent < bytes.size()) {
    gssize n = g_socket_send_with_blocking(socket_, bytes.data() + sent, bytes.size() - sent, TRUE, nullptr, &error);
    if (n <= 0) return Failed(error, "sway IPC", whyNot);
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool Connection::Request(std::uint32_t type, std::string_view payload, std::string& answer, std::string& whyNot) {
  if (!Send(type, payload, whyNot)) return false;
  // The buffer is local: any bytes read past the first whole message are dropped, and the answer's
  // type is not checked.
  std::string buffer;
  char chunk[65536];
  for (;;) {
    std::uint32_t got = 0;
    switch (TakeMessage(buffer, got, answer)) {
      case Taken::kMessage:
        return true;
      case Taken::kGarbage:
        return Failed(nullptr, "sway IPC: not an i3-ipc answer", whyNot);
      case Taken::kNothingYet:
        break;
    }
    GError* error = nullptr;
    gssize n = g_socket_receive_with_blocking(socket_, chunk, sizeof chunk, TRUE, nullptr, &error);
    if (n <= 0) return Failed(error, "sway IPC", whyNot);
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

bool Connection::ReadArrived(std::string& buffer) {
  if (socket_ == nullptr) return false;
  char chunk[65536];
  for (;;) {
    GError* error = nullptr;
    // Reads without blocking until the socket has nothing more. WOULD_BLOCK means still open; a
    // zero-byte read means the peer closed.
    gssize n = g_socket_receive_with_blocking(socket_, chunk, sizeof chunk, FALSE, nullptr, &error);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
    g_error_free(error);
    return wouldBlock;
  }
}

}  // namespace murla::wayland::sway
