#include "wayland/sway_source.h"

#include <unistd.h>

#include <cstdio>

#include "wayland/json_reading.h"
#include "wayland/sway_config.h"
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

// The process at the other end of a connection (sway), or 0.
long PeerPid(GSocket* socket) {
  GCredentials* credentials = g_socket_get_credentials(socket, nullptr);
  if (credentials == nullptr) return 0;
  pid_t pid = g_credentials_get_unix_pid(credentials, nullptr);
  g_object_unref(credentials);
  return pid > 0 ? pid : 0;
}

}  // namespace

bool SwaySource::Start(std::string& whyNot) {
  Stop();
  lastTree_.clear();
  list_ = {};
  askAgain_ = lossTold_ = swayEnded_ = false;
  // The start's requests wait for their answers: the main loop does not run
  // yet.
  sway::Connection setup;
  std::string answer, tree;
  if (!setup.Open(path_, whyNot) || !events_.Open(path_, whyNot) ||
      !events_.Request(sway::kSubscribe, R"(["window","workspace","binding","shutdown"])", answer, whyNot)) {
    Stop();
    return false;
  }
  if (!Succeeded(answer)) {
    whyNot = "sway refused the subscription: " + answer;
    Stop();
    return false;
  }
  if (!setup.Request(sway::kGetTree, "", tree, whyNot) || !TakeTree(std::move(tree))) {
    whyNot = "sway gave no tree";
    Stop();
    return false;
  }
  if (!requests_.Open(path_, kPatienceMs, [this](const std::string& why) { OnRequestsFailed(why); }, whyNot)) {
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
  BindChord(setup);
  KeepPolling();
  return true;
}

void SwaySource::Stop() {
  for (guint* id : {&pollId_, &reconnectId_}) {
    if (*id != 0) g_source_remove(*id);
    *id = 0;
  }
  requests_.Close();
  if (eventSource_ != nullptr) {
    g_source_destroy(eventSource_);
    g_source_unref(eventSource_);
    eventSource_ = nullptr;
  }
  UnbindChord();
  events_.Close();
  eventBuffer_.clear();
}

bool SwaySource::TakeTree(std::string tree) {
  if (tree == lastTree_) return false;
  WindowList read;
  std::string error;
  if (!ReadSwayTree(tree, getpid(), read, error)) return false;
  lastTree_ = std::move(tree);
  list_ = std::move(read);
  return true;
}

void SwaySource::AskForTree() {
  // While the connection is made again, the new one asks.
  if (!requests_.IsOpen()) return;
  // One tree on its way at a time: a slow sway is not asked again and again.
  if (requests_.Waiting() > 0) {
    askAgain_ = true;
    return;
  }
  requests_.Request(sway::kGetTree, "", [this](std::string tree) { OnTree(std::move(tree)); });
}

void SwaySource::OnTree(std::string tree) {
  lossTold_ = false;
  bool changed = TakeTree(std::move(tree));
  if (askAgain_) {
    askAgain_ = false;
    AskForTree();
  }
  if (!changed) return;
  KeepPolling();
  NotifyChanged();
}

void SwaySource::OnRequestsFailed(const std::string& why) {
  lossWhy_ = why;
  askAgain_ = false;
  // Not from within the failed request, and after the events of this turn
  // of the loop: when sway has ended, its events socket says so first.
  if (reconnectId_ == 0) reconnectId_ = g_idle_add(&SwaySource::OnReconnect, this);
}

gboolean SwaySource::OnReconnect(gpointer self) {
  auto* source = static_cast<SwaySource*>(self);
  source->reconnectId_ = 0;
  if (source->swayEnded_) return G_SOURCE_REMOVE;
  if (!source->lossTold_)
    std::fprintf(stderr, "murla: %s; murla reconnects to sway's IPC socket and follows the windows again\n",
                 source->lossWhy_.c_str());
  source->lossTold_ = true;
  std::string whyNot;
  if (source->requests_.Open(
          source->path_, kPatienceMs, [source](const std::string& why) { source->OnRequestsFailed(why); }, whyNot))
    source->AskForTree();
  else
    source->reconnectId_ = g_timeout_add(kReconnectMs, &SwaySource::OnReconnect, source);
  return G_SOURCE_REMOVE;
}

void SwaySource::BindChord(sway::Connection& setup) {
  std::string config, whyNot;
  if (!setup.Request(sway::kGetConfig, "", config, whyNot)) {
    std::fprintf(stderr, "murla: sway gave no configuration (%s), so murla leaves Ctrl+Shift+F12 alone\n",
                 whyNot.c_str());
    return;
  }
  json::Parser parser;
  std::string error;
  JsonNode* root = json::Parse(config, parser, error);
  std::string text =
      root != nullptr && JSON_NODE_HOLDS_OBJECT(root) ? json::String(json_node_get_object(root), "config") : "";
  sway::ChordBindings found = sway::FindChordBindings(text, sway::MainConfigPathOf(PeerPid(setup.Socket())));
  if (!found.bindings.empty()) {
    const sway::ChordBinding& first = found.bindings.front();
    // The configuration gives murla the chord itself.
    if (first.command == sway::kChordCommand) return;
    std::fprintf(stderr,
                 "murla: sway's configuration binds Ctrl+Shift+F12 already (%s, line %d), so murla leaves the keys "
                 "alone; for the close chord, bind them there as: bindsym Ctrl+Shift+F12 nop murla-chord\n",
                 first.file.empty() ? "its main file" : first.file.c_str(), first.line);
    return;
  }
  for (const std::string& why : found.unread)
    std::fprintf(stderr,
                 "murla: murla cannot read a part of sway's configuration (%s); a binding of Ctrl+Shift+F12 there "
                 "keeps the keys, and the close chord then does nothing\n",
                 why.c_str());
  shared_ = chordShare_.Join();
  std::string answer;
  chordBound_ = setup.Request(sway::kRunCommand, sway::kBindChord, answer, whyNot) && Succeeded(answer);
  if (chordBound_) return;
  chordShare_.Leave();
  std::fprintf(stderr, "murla: sway did not take the close chord's binding (%s): Ctrl+Shift+F12 does nothing\n",
               whyNot.empty() ? answer.c_str() : whyNot.c_str());
}

void SwaySource::UnbindChord() {
  if (!chordBound_) return;
  chordBound_ = false;
  // Another murla on this sway still hears the chord through the binding.
  if (shared_ && !chordShare_.Last()) {
    chordShare_.Leave();
    return;
  }
  // A connection of its own: the requests' one may be waiting on a slow
  // sway, or gone.
  sway::Connection end;
  std::string whyNot, answer;
  bool removed = end.Open(path_, whyNot, kStopSeconds) && end.Request(sway::kRunCommand, sway::kUnbindChord, answer,
                                                                      whyNot);
  chordShare_.Leave();
  // A sway that has ended took the binding with it.
  if (!removed && !swayEnded_)
    std::fprintf(stderr,
                 "murla: sway did not take the close chord's binding back (%s); it does nothing until sway reloads its "
                 "configuration\n",
                 whyNot.c_str());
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
  static_cast<SwaySource*>(self)->AskForTree();
  return G_SOURCE_CONTINUE;
}

gboolean SwaySource::OnEvents(GSocket*, GIOCondition, gpointer self) {
  auto* source = static_cast<SwaySource*>(self);
  bool open = source->events_.ReadArrived(source->eventBuffer_);
  // The socket's end, or the shutdown event below: sway has gone.
  if (!open) source->swayEnded_ = true;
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
    if (type == sway::kShutdownEvent) {
      open = false;
      source->swayEnded_ = true;
    }
  }
  if (!open) {
    // Returning G_SOURCE_REMOVE destroys it; this was the program's reference.
    g_source_unref(source->eventSource_);
    source->eventSource_ = nullptr;
    std::fprintf(stderr, "murla: sway's IPC socket closed; the window list stays as it was\n");
  }
  if (source->swayEnded_) {
    // Nothing more will come.
    for (guint* id : {&source->pollId_, &source->reconnectId_}) {
      if (*id != 0) g_source_remove(*id);
      *id = 0;
    }
    source->requests_.Close();
  }
  // The list changes when the tree asked for comes.
  if (treeEvent) source->AskForTree();
  // The handler may stop the source, not destroy it.
  if (chord) source->NotifyChord();
  return open ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace murla::wayland
