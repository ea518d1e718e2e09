/* The X11 tests' GTK spy, preloaded into murla (LD_PRELOAD): logs what the
 * program shows through GTK and what cannot be read from another process,
 * one JSON line each, to the file named by MURLA_GTK_SPY_LOG:
 *
 *   {"menu": [{"separator": false, "caption": "...", "enabled": true, "checked": false}, ...]}
 *       a menu as it pops up, its items in order;
 *   {"dialog": {"title": "...", "texts": ["..."], "buttons": ["OK"]}}
 *       a dialog as it starts running;
 *   {"window": {"title": "...", "texts": [...], "buttons": [...]}}
 *       a window as it is presented.
 *
 * Each call is handed on to GTK's own function. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>

static void AppendString(GString *out, const char *text) {
  g_string_append_c(out, '"');
  for (const unsigned char *p = (const unsigned char *)(text ? text : ""); *p; ++p) {
    if (*p == '"' || *p == '\\') g_string_append_printf(out, "\\%c", *p);
    else if (*p < 0x20) g_string_append_printf(out, "\\u%04x", *p);
    else g_string_append_c(out, (char)*p);
  }
  g_string_append_c(out, '"');
}

static void AppendList(GString *out, GPtrArray *texts) {
  g_string_append_c(out, '[');
  for (guint i = 0; i < texts->len; ++i) {
    if (i) g_string_append(out, ", ");
    AppendString(out, g_ptr_array_index(texts, i));
  }
  g_string_append_c(out, ']');
}

static void WriteLine(GString *line) {
  const char *path = g_getenv("MURLA_GTK_SPY_LOG");
  if (path == NULL) return;
  FILE *f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "%s\n", line->str);
  fclose(f);
}

/* The shown labels' texts under a widget, in order: those inside buttons
 * into `buttons`, the others into `texts` (either may be null). */
typedef struct {
  GPtrArray *texts, *buttons;
} Texts;

static void CollectTexts(GtkWidget *widget, gpointer param) {
  Texts *found = param;
  if (!gtk_widget_get_visible(widget)) return;
  if (GTK_IS_BUTTON(widget) && found->buttons != NULL) {
    Texts inside = {found->buttons, NULL};
    gtk_container_forall(GTK_CONTAINER(widget), CollectTexts, &inside);
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    const char *text = gtk_label_get_text(GTK_LABEL(widget));
    if (text != NULL && *text && found->texts != NULL) g_ptr_array_add(found->texts, (gpointer)text);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), CollectTexts, param);
}

static void AppendWindow(GString *out, GtkWidget *window) {
  Texts found = {g_ptr_array_new(), g_ptr_array_new()};
  gtk_container_forall(GTK_CONTAINER(window), CollectTexts, &found);
  g_string_append(out, "{\"title\": ");
  AppendString(out, gtk_window_get_title(GTK_WINDOW(window)));
  g_string_append(out, ", \"texts\": ");
  AppendList(out, found.texts);
  g_string_append(out, ", \"buttons\": ");
  AppendList(out, found.buttons);
  g_string_append_c(out, '}');
  g_ptr_array_free(found.texts, TRUE);
  g_ptr_array_free(found.buttons, TRUE);
}

static void LogWindow(const char *kind, GtkWidget *window) {
  GString *line = g_string_new(NULL);
  g_string_append_printf(line, "{\"%s\": ", kind);
  AppendWindow(line, window);
  g_string_append_c(line, '}');
  WriteLine(line);
  g_string_free(line, TRUE);
}

static void LogMenu(GtkMenu *menu) {
  GString *line = g_string_new("{\"menu\": [");
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *at = items; at != NULL; at = at->next) {
    GtkWidget *item = at->data;
    if (at != items) g_string_append(line, ", ");
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      g_string_append(line, "{\"separator\": true}");
      continue;
    }
    Texts found = {g_ptr_array_new(), NULL};
    gtk_container_forall(GTK_CONTAINER(item), CollectTexts, &found);
    g_string_append(line, "{\"separator\": false, \"caption\": ");
    AppendString(line, found.texts->len ? g_ptr_array_index(found.texts, 0) : NULL);
    g_string_append_printf(line, ", \"enabled\": %s, \"checked\": %s}",
                           gtk_widget_is_sensitive(item) ? "true" : "false",
                           GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))
                               ? "true" : "false");
    g_ptr_array_free(found.texts, TRUE);
  }
  g_list_free(items);
  g_string_append(line, "]}");
  WriteLine(line);
  g_string_free(line, TRUE);
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

void gtk_menu_popup_at_rect(GtkMenu *menu, GdkWindow *rect_window, const GdkRectangle *rect, GdkGravity rect_anchor,
                            GdkGravity menu_anchor, const GdkEvent *trigger_event) {
  LogMenu(menu);
  REAL(gtk_menu_popup_at_rect)(menu, rect_window, rect, rect_anchor, menu_anchor, trigger_event);
}

gint gtk_dialog_run(GtkDialog *dialog) {
  LogWindow("dialog", GTK_WIDGET(dialog));
  return REAL(gtk_dialog_run)(dialog);
}

void gtk_window_present(GtkWindow *window) {
  LogWindow("window", GTK_WIDGET(window));
  REAL(gtk_window_present)(window);
}

void gtk_window_present_with_time(GtkWindow *window, guint32 timestamp) {
  LogWindow("window", GTK_WIDGET(window));
  REAL(gtk_window_present_with_time)(window, timestamp);
}
