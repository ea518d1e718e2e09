// Small helpers for reading JSON texts with json-glib, shared by the readers
// of the desktops' messages.
#pragma once

#include <json-glib/json-glib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace murla::wayland::json {

struct ParserUnref {
  void operator()(JsonParser* p) const { g_object_unref(p); }
};
using Parser = std::unique_ptr<JsonParser, ParserUnref>;

// Parses the text; the root node, or nullptr with the reason. The node
// belongs to the parser.
JsonNode* Parse(std::string_view text, Parser& parser, std::string& error);

// A member of an object, or nullptr where the object or member is missing.
JsonObject* Object(JsonObject* o, const char* name);
// A member's value, or the fallback when it is absent or of another type.
std::int64_t Int(JsonObject* o, const char* name, std::int64_t fallback);
bool Bool(JsonObject* o, const char* name, bool fallback);
std::string String(JsonObject* o, const char* name);

}  // namespace murla::wayland::json
