#include "wayland/sway_binding.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "wayland/json_reading.h"

namespace murla::wayland::sway {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// "Shift+Control+f12" and "ctrl+shift+F12" are the same keys.
std::vector<std::string> Keys(const std::string& combo) {
  std::vector<std::string> keys;
  std::stringstream in(Lower(combo));
  std::string key;
  while (std::getline(in, key, '+')) {
    if (key == "control") key = "ctrl";
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

bool ConfigBindsChord(std::string_view config) {
  const std::vector<std::string> chord = Keys("Ctrl+Shift+F12");
  std::stringstream lines{std::string(config)};
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string word;
    if (!(words >> word) || word != "bindsym") continue;
    while (words >> word && word.starts_with("--")) {
    }
    if (Keys(word) == chord) return true;
  }
  return false;
}

bool IsChordEvent(std::string_view event) {
  json::Parser parser;
  std::string error;
  JsonNode* root = json::Parse(event, parser, error);
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) return false;
  JsonObject* o = json_node_get_object(root);
  return json::String(o, "change") == "run" && json::String(json::Object(o, "binding"), "command") == kChordCommand;
}

}  // namespace murla::wayland::sway
