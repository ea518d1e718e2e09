#include "wayland/sway_source.h"

#include <unistd.h>

#include <cstdio>

#include "wayland/json_reading.h"
#include "wayland/sway_binding.h"
#include "wayland/sway_tree.h"

namespace murla::wayland {
namespace {

// Sway's answer to SUBSCRIBE ({"success": true}) or to RUN_COMMAND (one
// such object per command) says that all went well.
bool Succeeded(const std::string& answer) {
  json::Parser parser;
  std::string error;
  JsonNode* root = json::Parse(answer, parser, error);
  if (root == nullptr) return false;
  if (JSON_NODE_HOLDS_OBJECT(root)) return json::Bool(json_node_get_object(root), "success", false);
  if (!JSON_NODE_HOLDS_ARRAY(root)) return false;
  JsonArray* all = json_node_get_array(root);
  bool ok = json_array_get_length(all) > 0;
  for (guint i = 0; i < json_array_get_length(all); ++i) {
    JsonNode* one = json_array_get_element(all, i);
    ok = ok && JSON_NODE_HOLDS_OBJECT(one) && json::Bool(json_node_get_object(one), "success", false);
  }
  return ok;
}

}  // namespace

bool SwaySource::Start(std::string& whyNot) {
  Stop();
  lastTree_.clear();
  list_ = {};
  std::string answer;
  if (!requests_.Open(path_, whyNot) || !events_.Open(path_, whyNot) ||
      !events_.Request(sway::kSubscribe, R"(["window","workspace","binding","shutdown"])", answer, whyNot)) {
    Stop();
    return false;
  }
  if (!Succeeded(answer)) {
    whyNot = "sway refused the subscription: " + answer;
    Stop();
    return false;
  }
  if (!Refresh()) {
    whyNot = "sway gave no tree";
    Stop();
    return false;
  }
  // Events are read as they come, with no time limit: a GSocket with a
  // timeout reports its end as an error.
  g_socket_set_timeout(events_.Socket(), 0);
  g_socket_set_blocking(events_.Socket(), FALSE);
  eventSource_ = g_socket_create_source(events_.Socket(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                        nullptr);
  g_source_set_callback(eventSource_, G_SOURCE_FUNC(&SwaySource::OnEvents), this, nullptr);
  g_source_attach(eventSource_, nullptr);
  BindChord();
  KeepPolling();
  return true;
}

void SwaySource::Stop() {
  if (pollId_ != 0) g_source_remove(pollId_);
  pollId_ = 0;
  if (eventSource_ != nullptr) {
    g_source_destroy(eventSource_);
    g_source_unref(eventSource_);
    eventSource_ = nullptr;
  }
  if (chordBound_ && requests_.IsOpen()) {
    std::string answer, whyNot;
    requests_.Request(sway::kRunCommand, sway::kUnbindChord, answer, whyNot);
  }
  chordBound_ = false;
  requests_.Close();
  events_.Close();
  eventBuffer_.clear();
}

bool SwaySource::Refresh() {
  std::string tree, whyNot;
  if (!requests_.Request(sway::kGetTree, "", tree, whyNot)) {
    requests_.Close();
    return false;
  }
  if (tree == lastTree_) return false;
  WindowList read;
  std::string error;
  if (!ReadSwayTree(tree, getpid(), read, error)) return false;
  lastTree_ = std::move(tree);
  list_ = std::move(read);
  return true;
}

void SwaySource::BindChord() {
  std::string config, whyNot;
  if (!requests_.Request(sway::kGetConfig, "", config, whyNot)) return;
  json::Parser parser;
  std::string error;
  JsonNode* root = json::Parse(config, parser, error);
  if (root != nullptr && JSON_NODE_HOLDS_OBJECT(root) &&
      sway::ConfigBindsChord(json::String(json_node_get_object(root), "config"))) {
    std::fprintf(stderr,
                 "murla: sway's configuration binds Ctrl+Shift+F12 already, so murla leaves the keys alone; for the "
                 "close chord, bind them there as: bindsym Ctrl+Shift+F12 nop murla-chord\n");
    return;
  }
  std::string answer;
  chordBound_ = requests_.Request(sway::kRunCommand, sway::kBindChord, answer, whyNot) && Succeeded(answer);
  if (!chordBound_)
    std::fprintf(stderr, "murla: sway did not take the close chord's binding (%s): Ctrl+Shift+F12 does nothing\n",
                 whyNot.empty() ? answer.c_str() : whyNot.c_str());
}

void SwaySource::KeepPolling() {
  bool shown = false;
  for (const ListedWindow& w : list_.windows) shown = shown || !w.elsewhere;
  if (shown && pollId_ == 0) {
    pollId_ = g_timeout_add(kPollMs, &SwaySource::OnPoll, this);
  } else if (!shown && pollId_ != 0) {
    g_source_remove(pollId_);
    pollId_ = 0;
  }
}

gboolean SwaySource::OnPoll(gpointer self) {
  auto* source = static_cast<SwaySource*>(self);
  if (!source->requests_.IsOpen()) {
    source->pollId_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (!source->Refresh()) return G_SOURCE_CONTINUE;
  bool stillShown = false;
  for (const ListedWindow& w : source->list_.windows) stillShown = stillShown || !w.elsewhere;
  if (!stillShown) source->pollId_ = 0;
  source->NotifyChanged();
  return stillShown ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean SwaySource::OnEvents(GSocket*, GIOCondition, gpointer self) {
  auto* source = static_cast<SwaySource*>(self);
  bool open = source->events_.ReadArrived(source->eventBuffer_);
  bool treeEvent = false, chord = false;
  std::uint32_t type = 0;
  std::string payload;
  for (;;) {
    sway::Taken taken = sway::TakeMessage(source->eventBuffer_, type, payload);
    if (taken == sway::Taken::kNothingYet) break;
    if (taken == sway::Taken::kGarbage) {
      open = false;
      break;
    }
    if (type == sway::kWindowEvent || type == sway::kWorkspaceEvent) treeEvent = true;
    if (type == sway::kBindingEvent && sway::IsChordEvent(payload)) chord = true;
    if (type == sway::kShutdownEvent) open = false;
  }
  bool changed = treeEvent && source->Refresh();
  if (!open) {
    // Returning G_SOURCE_REMOVE destroys it; this was the program's reference.
    g_source_unref(source->eventSource_);
    source->eventSource_ = nullptr;
    std::fprintf(stderr, "murla: sway's IPC socket closed; the window list stays as it was\n");
  }
  if (treeEvent) source->KeepPolling();
  // The handlers may stop the source, not destroy it.
  if (chord) source->NotifyChord();
  if (changed) source->NotifyChanged();
  return open ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace murla::wayland
