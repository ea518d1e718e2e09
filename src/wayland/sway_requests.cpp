/*
 * Runs i3-ipc requests on GLib's default main context without blocking. Open starts a non-blocking
 * connect and attaches a readable source. Request queues a frame in outgoing_ and its callback in
 * waiting_. Flush writes what the socket takes and attaches a writable source for the rest or for
 * the connect's end. OnReadable pairs whole messages with waiting_ in order, and one timer covers
 * the oldest waiting request. Every Close bumps generation_, so a callback that ran into Fail or
 * Close stops touching state that belongs to the old connection.
 */
#include "wayland/sway_requests.h"

#include <gio/gunixsocketaddress.h>

#include "wayland/sway_ipc.h"

namespace murla::wayland::sway {
namespace {

void DropSource(GSource*& source) {
  // Destroy detaches the source from the context; unref drops this object's reference. Nulling
  // makes a second call do nothing.
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

std::string ErrorText(GError* error) {
  std::string text = error != nullptr ? error->message : "closed";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

bool Requests::Open(const std::string& path, guint patienceMs, Failed failed, std::string& whyNot) {
  Close();
  GError* error = nullptr;
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &error);
  if (socket == nullptr) {
    whyNot = "socket: " + ErrorText(error);
    return false;
  }
  g_socket_set_blocking(socket, FALSE);
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  bool connected = g_socket_connect(socket, address, nullptr, &error);
  g_object_unref(address);
  // A non-blocking connect may report PENDING: the connect has started, and OnWritable learns its
  // outcome.
  if (!connected && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PENDING)) {
    whyNot = path + ": " + ErrorText(error);
    g_object_unref(socket);
    return false;
  }
  if (!connected) g_error_free(error);
  socket_ = socket;
  connecting_ = !connected;
  patienceMs_ = patienceMs;
  failed_ = std::move(failed);
  readable_ = g_socket_create_source(socket_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  // The source holds this as plain data, so Close must destroy it before the object goes.
  g_source_set_callback(readable_, G_SOURCE_FUNC(&Requests::OnReadable), this, nullptr);
  g_source_attach(readable_, nullptr);
  // While connecting, Flush writes nothing but attaches the writable source that fires when the
  // connect ends.
  if (connecting_) Flush();
  return true;
}

void Requests::Close() {
  ++generation_;
  if (patienceId_ != 0) g_source_remove(patienceId_);
  patienceId_ = 0;
  DropSource(readable_);
  DropSource(writable_);
  if (socket_ != nullptr) {
    g_socket_close(socket_, nullptr);
    g_object_unref(socket_);
    socket_ = nullptr;
  }
  connecting_ = false;
  outgoing_.clear();
  incoming_.clear();
  waiting_.clear();
}

void Requests::Request(std::uint32_t type, std::string_view payload, Answered answered) {
  // On a closed object the request is dropped, and its callback never runs.
  if (socket_ == nullptr) return;
  outgoing_ += Frame(type, payload);
  waiting_.push_back(std::move(answered));
  // Only the first waiting request starts the timer. With patience 5000 and three requests sent at
  // 0, the first must come by 5000; if it comes at 1000, the second has until 6000.
  if (waiting_.size() == 1) ArmPatience();
  Flush();
}

void Requests::ArmPatience() {
  if (patienceId_ != 0) g_source_remove(patienceId_);
  patienceId_ = waiting_.empty() ? 0 : g_timeout_add(patienceMs_, &Requests::OnPatienceOut, this);
}

void Requests::Flush() {
  while (!connecting_ && !outgoing_.empty()) {
    GError* error = nullptr;
    gssize n = g_socket_send_with_blocking(socket_, outgoing_.data(), outgoing_.size(), FALSE, nullptr, &error);
    if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      g_error_free(error);
      break;
    }
    if (n < 0) {
      Fail("sway's IPC socket: " + ErrorText(error));
      return;
    }
    // A partial write removes only the bytes sent.
    outgoing_.erase(0, static_cast<std::size_t>(n));
  }
  // The rest (or the connection's end) when the socket can take it.
  if ((connecting_ || !outgoing_.empty()) && writable_ == nullptr) {
    writable_ = g_socket_create_source(socket_, static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(writable_, G_SOURCE_FUNC(&Requests::OnWritable), this, nullptr);
    g_source_attach(writable_, nullptr);
  }
}

void Requests::Fail(const std::string& why) {
  // A copy, because the handler may call Open, which replaces failed_ while it is still running.
  Failed failed = failed_;
  Close();
  if (failed) failed(why);
}

gboolean Requests::OnWritable(GSocket*, GIOCondition, gpointer self) {
  auto* r = static_cast<Requests*>(self);
  // Taken before Flush, which may Fail and Close; Close then destroys writable_ itself.
  const std::uint64_t generation = r->generation_;
  if (r->connecting_) {
    GError* error = nullptr;
    // The pending connect has ended; a refusal surfaces here.
    if (!g_socket_check_connect_result(r->socket_, &error)) {
      r->Fail("sway's IPC socket: " + ErrorText(error));
      return G_SOURCE_REMOVE;
    }
    r->connecting_ = false;
  }
  r->Flush();
  // Closed meanwhile (the source is gone with it), or more to write.
  if (generation != r->generation_) return G_SOURCE_REMOVE;
  if (!r->outgoing_.empty()) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE destroys it; this was the object's reference.
  g_source_unref(r->writable_);
  r->writable_ = nullptr;
  return G_SOURCE_REMOVE;
}

gboolean Requests::OnReadable(GSocket*, GIOCondition, gpointer self) {
  auto* r = static_cast<Requests*>(self);
  const std::uint64_t generation = r->generation_;
  // One read a turn: what is left comes at the next (the socket stays
  // readable), and an answer that has come whole costs no second call.
  std::string ended;
  char chunk[65536];
  GError* error = nullptr;
  // Zero bytes mean sway closed. The messages already whole are still delivered before the failure
  // below.
  gssize n = g_socket_receive_with_blocking(r->socket_, chunk, sizeof chunk, FALSE, nullptr, &error);
  if (n > 0) r->incoming_.append(chunk, static_cast<std::size_t>(n));
  else if (n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) g_error_free(error);
  else ended = n == 0 ? "sway closed its IPC socket" : "sway's IPC socket: " + ErrorText(error);
  for (;;) {
    std::uint32_t type = 0;
    std::string payload;
    Taken taken = TakeMessage(r->incoming_, type, payload);
    if (taken == Taken::kNothingYet) break;
    // A message that arrives while no request waits is taken as not an answer.
    if (taken == Taken::kGarbage || r->waiting_.empty()) {
      r->Fail("sway's IPC socket sent what is not an answer");
      return G_SOURCE_REMOVE;
    }
    Answered answered = std::move(r->waiting_.front());
    r->waiting_.pop_front();
    // Re-armed before the callback, so a Request made inside it either finds the timer running for
    // the next request or starts it as the first.
    r->ArmPatience();
    answered(std::move(payload));
    if (generation != r->generation_) return G_SOURCE_REMOVE;
  }
  if (ended.empty()) return G_SOURCE_CONTINUE;
  r->Fail(ended);
  return G_SOURCE_REMOVE;
}

gboolean Requests::OnPatienceOut(gpointer self) {
  auto* r = static_cast<Requests*>(self);
  // Cleared first because returning G_SOURCE_REMOVE ends this timer, so the Close inside Fail must
  // not remove it again.
  r->patienceId_ = 0;
  // Integer division reports whole seconds: 5000 gives "5 s", and 1500 gives "1 s".
  r->Fail("sway gave no answer within " + std::to_string(r->patienceMs_ / 1000) + " s");
  return G_SOURCE_REMOVE;
}

}  // namespace murla::wayland::sway
