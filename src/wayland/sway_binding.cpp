#include "wayland/sway_binding.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "wayland/json_reading.h"

namespace murla::wayland::sway {

bool IsChordEvent(std::string_view event) {
  json::Parser parser;
  std::string error;
  JsonNode* root = json::Parse(event, parser, error);
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return false;
  JsonObject* o = json_node_get_object(root);
  return json::String(o, "change") == "run" && json::String(json::Object(o, "binding"), "command") == kChordCommand;
}

ChordShare::ChordShare(const std::string& socketPath) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA1, socketPath.c_str(), -1);
  path_ = std::string(g_get_user_runtime_dir()) + "/murla-sway-chord-" + std::string(sum).substr(0, 16);
  g_free(sum);
}

bool ChordShare::Join() {
  Leave();
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  // A program that is the last holds the lock alone while it removes its
  // binding: one request, answered or given up within seconds.
  for (int tries = 0; tries < 100; ++tries) {
    if (flock(fd_, LOCK_SH | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) break;
    g_usleep(50 * 1000);
  }
  Leave();
  return false;
}

bool ChordShare::Last() {
  // flock converts a shared lock to an exclusive one by letting go first:
  // of two programs that end at once, at least one finds itself alone.
  return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

void ChordShare::Leave() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace murla::wayland::sway
