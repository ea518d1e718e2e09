/*
 * Wraps json-glib for readers that tolerate missing data. Parse keeps the parser in the caller's
 * unique_ptr, and the root node belongs to it. The accessors accept a null object and return a
 * fallback, so a chain like Int(Object(root, "a"), "b", 0) needs no checks between steps.
 */
#include "wayland/json_reading.h"

namespace murla::wayland::json {

JsonNode* Parse(std::string_view text, Parser& parser, std::string& error) {
  // Replaces any earlier parser held by the caller, so nodes from a previous Parse with the same
  // Parser are no longer valid.
  parser.reset(json_parser_new());
  GError* gerror = nullptr;
  if (!json_parser_load_from_data(parser.get(), text.data(), static_cast<gssize>(text.size()), &gerror)) {
    error = std::string("not JSON: ") + gerror->message;
    g_error_free(gerror);
    return nullptr;
  }
  JsonNode* root = json_parser_get_root(parser.get());
  if (root == nullptr) error = "empty JSON";
  return root;
}

namespace {
JsonNode* Value(JsonObject* o, const char* name, GType type) {
  if (o == nullptr) return nullptr;
  JsonNode* n = json_object_get_member(o, name);
  // Requires the exact GType: json-glib keeps integers as G_TYPE_INT64 and numbers with a fraction
  // as G_TYPE_DOUBLE, so Int returns its fallback for a value like 2.5.
  if (n == nullptr || !JSON_NODE_HOLDS_VALUE(n) || json_node_get_value_type(n) != type) return nullptr;
  return n;
}
}  // namespace

JsonObject* Object(JsonObject* o, const char* name) {
  if (o == nullptr) return nullptr;
  JsonNode* n = json_object_get_member(o, name);
  return n != nullptr && JSON_NODE_HOLDS_OBJECT(n) ? json_node_get_object(n) : nullptr;
}

std::int64_t Int(JsonObject* o, const char* name, std::int64_t fallback) {
  JsonNode* n = Value(o, name, G_TYPE_INT64);
  return n != nullptr ? json_node_get_int(n) : fallback;
}

bool Bool(JsonObject* o, const char* name, bool fallback) {
  JsonNode* n = Value(o, name, G_TYPE_BOOLEAN);
  return n != nullptr ? json_node_get_boolean(n) : fallback;
}

std::string String(JsonObject* o, const char* name) {
  JsonNode* n = Value(o, name, G_TYPE_STRING);
  return n != nullptr ? json_node_get_string(n) : std::string();
}

}  // namespace murla::wayland::json
