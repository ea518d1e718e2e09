/*
 * Turns sway's GET_TREE JSON into a WindowList stacked top first. ReadSwayTree checks for the root
 * node, walks each output's workspaces and hands each one to ListWorkspace. ListWorkspace collects
 * leaf views through Views and IsView, orders them full-screen first, then floating, then tiled,
 * and splits them into shown and elsewhere lists. Listed converts each view into a ListedWindow.
 * The shown windows of every output come before any window elsewhere.
 */
#include "wayland/sway_tree.h"

#include <cstring>
#include <vector>

#include "wayland/json_reading.h"

namespace murla::wayland {
namespace {

using json::Bool;
using json::Int;
using json::Object;
using json::String;

// Returns the object elements of the array member `member`. An absent or non-array member gives an
// empty vector, and non-object elements are skipped, so callers can loop without checks.
std::vector<JsonObject*> Children(JsonObject* node, const char* member) {
  std::vector<JsonObject*> out;
  JsonNode* n = json_object_get_member(node, member);
  if (n == nullptr || !JSON_NODE_HOLDS_ARRAY(n)) return out;
  JsonArray* a = json_node_get_array(n);
  for (guint i = 0; i < json_array_get_length(a); ++i) {
    JsonNode* e = json_array_get_element(a, i);
    if (JSON_NODE_HOLDS_OBJECT(e)) out.push_back(json_node_get_object(e));
  }
  return out;
}

// A view is a leaf con or floating_con that carries a pid. Containers with children, or leaves
// without a pid, are descended into or dropped, never listed.
bool IsView(JsonObject* node) {
  std::string type = String(node, "type");
  return (type == "con" || type == "floating_con") && Children(node, "nodes").empty() &&
         Children(node, "floating_nodes").empty() && json_object_has_member(node, "pid");
}

// The views under a container, in the tree's order.
void Views(JsonObject* node, std::vector<JsonObject*>& out) {
  if (IsView(node)) {
    out.push_back(node);
    return;
  }
  // Depth first, tiled children before floating ones, so the output keeps the tree's order.
  for (JsonObject* child : Children(node, "nodes")) Views(child, out);
  for (JsonObject* child : Children(node, "floating_nodes")) Views(child, out);
}

// X11 windows through Xwayland say what kind they are; docks, menus and the
// like are not windows to sit on.
bool IsNormal(JsonObject* view) {
  std::string type = String(Object(view, "window_properties"), "window_type");
  // An empty type counts as normal, so views that report no window type stay listed as normal
  // windows.
  return type.empty() || type == "normal" || type == "dialog" || type == "unknown";
}

ListedWindow Listed(JsonObject* view, bool elsewhere, std::int64_t ownPid) {
  JsonObject* rect = Object(view, "rect");
  // The title bar's height comes from deco_rect and is added above the content rect. For example,
  // rect y 30, height 400 and deco height 20 give Top 10 and Bottom 430.
  std::int64_t title = Int(Object(view, "deco_rect"), "height", 0);
  ListedWindow w;
  w.id = static_cast<std::uint64_t>(Int(view, "id", 0));
  std::int64_t x = Int(rect, "x", 0), y = Int(rect, "y", 0);
  w.frame = TRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y - title),
                  static_cast<std::int32_t>(x + Int(rect, "width", 0)),
                  static_cast<std::int32_t>(y + Int(rect, "height", 0))};
  w.normal = IsNormal(view);
  w.traits.titleBar = title > 0;
  // Every sway window can be resized by its edges, tiled or floating.
  w.traits.sizingBorder = true;
  // Any nonzero mode counts as full screen.
  w.traits.fullScreen = Int(view, "fullscreen_mode", 0) != 0;
  w.elsewhere = elsewhere;
  w.active = Bool(view, "focused", false);
  // An absent pid reads as -1 and matches only when ownPid is -1.
  w.own = Int(view, "pid", -1) == ownPid;
  return w;
}

void ListWorkspace(JsonObject* workspace, bool shown, std::int64_t ownPid, WindowList& top, WindowList& elsewhere) {
  std::vector<JsonObject*> tiled, floating;
  for (JsonObject* child : Children(workspace, "nodes")) Views(child, tiled);
  for (JsonObject* child : Children(workspace, "floating_nodes")) Views(child, floating);
  std::vector<JsonObject*> order;
  bool fullScreen = false;
  // Full-screen views are taken first, floating ones before tiled ones, and they also set the flag
  // that keeps the rest from counting as hidden tabs.
  for (auto* list : {&floating, &tiled})
    for (JsonObject* v : *list)
      if (Int(v, "fullscreen_mode", 0) != 0) {
        order.push_back(v);
        fullScreen = true;
      }
  // Reversed, so the last floating entry in the tree stacks highest.
  for (auto it = floating.rbegin(); it != floating.rend(); ++it)
    if (Int(*it, "fullscreen_mode", 0) == 0) order.push_back(*it);
  for (JsonObject* v : tiled)
    if (Int(v, "fullscreen_mode", 0) == 0) order.push_back(v);
  for (JsonObject* v : order) {
    // Under a full-screen window the others are covered, not elsewhere; a
    // view that is not visible otherwise is a hidden tab.
    bool away = !shown || (!fullScreen && !Bool(v, "visible", true));
    (away ? elsewhere : top).windows.push_back(Listed(v, away, ownPid));
  }
}

}  // namespace

bool ReadSwayTree(std::string_view text, std::int64_t ownPid, WindowList& out, std::string& error) {
  json::Parser parser;
  JsonNode* root = json::Parse(text, parser, error);
  if (root == nullptr) return false;
  // Any valid JSON that is not an object with type "root" is rejected here, leaving `out` as it
  // was.
  if (!JSON_NODE_HOLDS_OBJECT(root) || String(json_node_get_object(root), "type") != "root") {
    error = "not sway's tree";
    return false;
  }
  WindowList top, elsewhere;
  for (JsonObject* output : Children(json_node_get_object(root), "nodes")) {
    // The scratchpad is the workspace "__i3_scratch" of the output "__i3".
    std::string current = String(output, "current_workspace");
    for (JsonObject* workspace : Children(output, "nodes")) {
      std::string name = String(workspace, "name");
      // A workspace is shown only when its name equals its output's current_workspace. An output
      // with no current workspace shows none, so all of its windows go to the elsewhere list.
      ListWorkspace(workspace, !current.empty() && name == current, ownPid, top, elsewhere);
    }
  }
  // `out` is replaced only on success: the top windows from all outputs first, then all windows
  // elsewhere.
  out.windows = std::move(top.windows);
  out.windows.insert(out.windows.end(), elsewhere.windows.begin(), elsewhere.windows.end());
  return true;
}

}  // namespace murla::wayland
