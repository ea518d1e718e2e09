// murla_list_windows: runs one window source on the desktop it is started
// on ("sway" or "kwin", as the argument says) and prints its window list as
// one JSON line at start and after each change (with the monotonic and the
// wall clock's microseconds), and "chord" for each close chord; the live
// checks of the sources and bench/wayland_sources_bench.py read it. Ends, undoing what the
// source set up, on TERM or INT or when its standard input closes.
#include <glib-unix.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "wayland/kwin_source.h"
#include "wayland/sway_source.h"

namespace {

using murla::wayland::ListedWindow;
using murla::wayland::WindowSource;

void PrintList(const WindowSource& source) {
  std::string line = "{\"t\":" + std::to_string(g_get_monotonic_time()) +
                     ",\"wall\":" + std::to_string(g_get_real_time()) + ",\"windows\":[";
  bool first = true;
  for (const ListedWindow& w : source.Windows().windows) {
    char item[512];
    std::snprintf(item, sizeof item,
                  "%s{\"id\":%llu,\"frame\":[%d,%d,%d,%d],\"normal\":%d,\"titleBar\":%d,\"sizingBorder\":%d,"
                  "\"maximised\":%d,\"fullScreen\":%d,\"minimised\":%d,\"elsewhere\":%d,\"active\":%d,\"own\":%d}",
                  first ? "" : ",", static_cast<unsigned long long>(w.id), w.frame.Left, w.frame.Top, w.frame.Right,
                  w.frame.Bottom, w.normal, w.traits.titleBar, w.traits.sizingBorder, w.traits.maximised,
                  w.traits.fullScreen.value_or(false), w.minimised, w.elsewhere, w.active, w.own);
    line += item;
    first = false;
  }
  line += "]}";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "sway") != 0 && std::strcmp(argv[1], "kwin") != 0)) {
    std::fprintf(stderr, "usage: murla_list_windows sway|kwin\n");
    return 2;
  }
  std::unique_ptr<WindowSource> source;
  if (std::strcmp(argv[1], "sway") == 0) {
    const char* socket = std::getenv("SWAYSOCK");
    source = std::make_unique<murla::wayland::SwaySource>(socket != nullptr ? socket : "");
  } else {
    source = std::make_unique<murla::wayland::KWinSource>();
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  source->SetHandlers([&] { PrintList(*source); }, [] {
    std::printf("chord\n");
    std::fflush(stdout);
  });
  std::string whyNot;
  if (!source->Start(whyNot)) {
    std::fprintf(stderr, "murla_list_windows: %s: %s\n", source->Name(), whyNot.c_str());
    return 1;
  }
  PrintList(*source);
  auto quit = [](gpointer l) {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                 [](GIOChannel*, GIOCondition, gpointer l) {
                   g_main_loop_quit(static_cast<GMainLoop*>(l));
                   return gboolean(G_SOURCE_REMOVE);
                 },
                 loop);
  g_main_loop_run(loop);
  source->Stop();
  g_io_channel_unref(in);
  g_main_loop_unref(loop);
  return 0;
}
