/*
 * Parses the JSON window list a desktop-side sender delivers and strictly checks every field. Any
 * error stops the read with a message, and both `out` and the id map stay unchanged. WindowIds
 * maps the sender's string ids to numeric ones that stay stable across lists. ReadWindowList first
 * reads and validates every window and rejects duplicate keys. Only then does it assign numbers,
 * replace `out`, and make WindowIds forget keys the new list lacks.
 */
#include "wayland/window_list_json.h"

#include <cmath>

#include "wayland/json_reading.h"

namespace murla::wayland {
namespace {

// The only protocol version accepted; any other value fails the whole list.
constexpr std::int64_t kVersion = 1;

// Stores the reason and returns false, so callers can write `return Fail(...)`.
bool Fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

// A member that is absent keeps the fallback; one of the wrong type fails.
bool Flag(JsonObject* o, const char* name, bool fallback, bool& out, std::string& error) {
  JsonNode* n = json_object_get_member(o, name);
  if (n == nullptr) {
    out = fallback;
    return true;
  }
  // Only a JSON boolean is accepted. A 1, or the string "true", fails.
  if (JSON_NODE_HOLDS_VALUE(n) && json_node_get_value_type(n) == G_TYPE_BOOLEAN) {
    out = json_node_get_boolean(n);
    return true;
  }
  return Fail(error, std::string("\"") + name + "\" is not true or false");
}

bool Number(JsonObject* o, const char* name, double& out, std::string& error) {
  JsonNode* n = json_object_get_member(o, name);
  // Required: a missing member or a non-value member fails.
  if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n)) return Fail(error, std::string("no number \"") + name + "\"");
  GType t = json_node_get_value_type(n);
  if (t != G_TYPE_INT64 && t != G_TYPE_DOUBLE) return Fail(error, std::string("\"") + name + "\" is not a number");
  out = json_node_get_double(n);
  // The bound of ±1e9 also rejects NaN and infinity, and it keeps x + width within 2e9, which fits
  // the int32 casts in ReadFrame.
  if (!std::isfinite(out) || std::fabs(out) > 1e9) return Fail(error, std::string("\"") + name + "\" is out of range");
  return true;
}

bool ReadFrame(JsonObject* w, TRect& frame, std::string& error) {
  JsonNode* n = json_object_get_member(w, "frame");
  if (n == nullptr || !JSON_NODE_HOLDS_OBJECT(n)) return Fail(error, "a window has no \"frame\"");
  JsonObject* f = json_node_get_object(n);
  double x = 0, y = 0, width = 0, height = 0;
  if (!Number(f, "x", x, error) || !Number(f, "y", y, error) || !Number(f, "width", width, error) ||
      !Number(f, "height", height, error))
    return false;
  // Zero sizes are allowed and give an empty frame.
  if (width < 0 || height < 0) return Fail(error, "a frame's size is negative");
  // Edges are rounded, not the size, so that neighbours still touch.
  frame.Left = static_cast<std::int32_t>(std::lround(x));
  frame.Top = static_cast<std::int32_t>(std::lround(y));
  frame.Right = static_cast<std::int32_t>(std::lround(x + width));
  frame.Bottom = static_cast<std::int32_t>(std::lround(y + height));
  return true;
}

bool ReadWindow(JsonNode* node, std::int64_t ownPid, ListedWindow& out, std::string& key, std::string& error) {
  if (!JSON_NODE_HOLDS_OBJECT(node)) return Fail(error, "a window is not an object");
  JsonObject* w = json_node_get_object(node);
  JsonNode* id = json_object_get_member(w, "id");
  // The id must be a non-empty string, since it is the key WindowIds numbers.
  if (id == nullptr || !JSON_NODE_HOLDS_VALUE(id) || json_node_get_value_type(id) != G_TYPE_STRING ||
      *json_node_get_string(id) == '\0')
    return Fail(error, "a window has no \"id\" string");
  key = json_node_get_string(id);
  if (!ReadFrame(w, out.frame, error)) return false;
  bool fullScreen = false;
  // The flags are read in order, and the first one of the wrong type stops the read with its own
  // message. Absent flags take the fallbacks shown here.
  if (!Flag(w, "normal", true, out.normal, error) || !Flag(w, "titleBar", false, out.traits.titleBar, error) ||
      !Flag(w, "sizingBorder", false, out.traits.sizingBorder, error) ||
      !Flag(w, "maximised", false, out.traits.maximised, error) ||
      !Flag(w, "fullScreen", false, fullScreen, error) || !Flag(w, "minimised", false, out.minimised, error) ||
      !Flag(w, "elsewhere", false, out.elsewhere, error) || !Flag(w, "active", false, out.active, error))
    return false;
  out.traits.fullScreen = fullScreen;
  JsonNode* pid = json_object_get_member(w, "pid");
  // A missing pid, or one that is not an integer, means the window is not the program's own.
  out.own = pid != nullptr && JSON_NODE_HOLDS_VALUE(pid) && json_node_get_value_type(pid) == G_TYPE_INT64 &&
            json_node_get_int(pid) == ownPid;
  return true;
}

}  // namespace

std::uint64_t WindowIds::IdOf(const std::string& key) {
  // The key takes next_ only when it is new. Since next_ starts at 1, numbers are never 0. For
  // example, keys a, b, a give 1, 2, 1.
  auto [it, added] = ids_.try_emplace(key, next_);
  if (added) ++next_;
  return it->second;
}

void WindowIds::KeepOnly(const std::unordered_set<std::string>& present) {
  // next_ is not reset, so a key that returns after being forgotten gets a fresh number.
  std::erase_if(ids_, [&](const auto& entry) { return !present.contains(entry.first); });
}

bool ReadWindowList(std::string_view text, std::int64_t ownPid, WindowIds& ids, WindowList& out,
                    std::string& error) {
  json::Parser parser;
  JsonNode* root = json::Parse(text, parser, error);
  if (root == nullptr) return false;
  if (!JSON_NODE_HOLDS_OBJECT(root)) return Fail(error, "the list is not a JSON object");
  JsonObject* list = json_node_get_object(root);
  JsonNode* version = json_object_get_member(list, "version");
  if (version == nullptr || !JSON_NODE_HOLDS_VALUE(version) || json_node_get_value_type(version) != G_TYPE_INT64 ||
      json_node_get_int(version) != kVersion)
    return Fail(error, "not version 1 of the window list");
  JsonNode* windows = json_object_get_member(list, "windows");
  if (windows == nullptr || !JSON_NODE_HOLDS_ARRAY(windows)) return Fail(error, "no \"windows\" array");

  JsonArray* array = json_node_get_array(windows);
  std::vector<std::pair<std::string, ListedWindow>> read;
  std::unordered_set<std::string> present;
  // Every window is read before anything changes, so one bad window rejects the whole list.
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    std::string key;
    ListedWindow window;
    if (!ReadWindow(json_array_get_element(array, i), ownPid, window, key, error)) return false;
    // A key seen twice in one list is an error, not a merge.
    if (!present.insert(key).second) return Fail(error, "the window \"" + key + "\" is listed twice");
    read.emplace_back(std::move(key), window);
  }
  // Numbers are assigned in list order only after every check has passed, so a failed read never
  // uses up ids.
  out.windows.clear();
  for (auto& [key, window] : read) {
    window.id = ids.IdOf(key);
    out.windows.push_back(window);
  }
  // Pruning happens last, after every present key has its number.
  ids.KeepOnly(present);
  return true;
}

}  // namespace murla::wayland
