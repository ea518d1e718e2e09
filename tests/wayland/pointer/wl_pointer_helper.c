/* A virtual pointer on a wlroots desktop (sway), for the end-to-end tests:
 * one command a line on standard input, one JSON answer a line on standard
 * output (harness/lineclient.py).
 *
 *   move X Y W H     the pointer to (X, Y) of a layout W by H pixels
 *   click BUTTON     press and release (1 left, 2 middle, 3 right)
 *   quit
 *
 * The device lives as long as the helper, so the seat keeps a pointer. */
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* manager;
/* Event times in milliseconds of the monotonic clock, as a real device's:
 * GTK tells a click from the one that opened a menu by them. */
static unsigned int NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (unsigned int)(now.tv_sec * 1000u + now.tv_nsec / 1000000u);
}

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener listener = {global, global_remove};

static void answer(int ok) {
  printf("{\"ok\": %s}\n", ok ? "true" : "false");
  fflush(stdout);
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (manager == NULL) {
    fprintf(stderr, "the desktop offers no virtual pointer\n");
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
  wl_display_roundtrip(display);
  char line[256];
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned int x, y, w, h, button;
    const unsigned int now_ms = NowMs();
    if (sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms, x, y, w, h);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "click %u", &button) == 1 && button >= 1 && button <= 3) {
      /* BTN_LEFT, BTN_MIDDLE, BTN_RIGHT */
      const unsigned int code = button == 1 ? 0x110 : button == 2 ? 0x112 : 0x111;
      zwlr_virtual_pointer_v1_button(pointer, now_ms, code, WL_POINTER_BUTTON_STATE_PRESSED);
      zwlr_virtual_pointer_v1_frame(pointer);
      zwlr_virtual_pointer_v1_button(pointer, now_ms + 5, code, WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (strncmp(line, "quit", 4) == 0) {
      answer(1);
      break;
    } else {
      answer(0);
      continue;
    }
    answer(wl_display_roundtrip(display) >= 0);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
