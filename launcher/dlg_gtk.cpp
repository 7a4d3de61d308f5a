// The dialog layer realised with GTK 3: one window per dialog, its controls
// placed at fixed pixel positions computed from the dialog's font.
#include "launcher/dlg.h"

#include <cstdint>
#include <cstdio>
#include <gtk/gtk.h>

// Turns a dialog template into a running GTK window. dlg_run_modal looks up the class, builds a
// widget for each control, sends the procedure its first message, runs a main loop until the
// dialog ends and then tears everything down. User actions come in through signal handlers, which
// write into the dialog's items or pass a message to dlg_send; changes made by the program go out
// to the widgets through the dlg_native_ hooks. The two directions meet in dlg_native, whose
// updating flag keeps a program's change from returning as a user's.
const char *const DLG_STANDARD_CLASS = "dialog";

static std::vector<dlg_class> registered_classes;

// The user data of a control's signal handlers: the dialog and the position of the control's item
// in dlg->items.
struct dlg_item_ref {
    dlg_window *dlg;
    size_t index;
};

// The GTK side of one dialog. widgets, stores and refs run parallel to dlg->items, so one index
// serves all four. It lives on the stack of dlg_run_modal and must outlast the window, since
// handlers reach it through dlg->native.
struct dlg_native {
    GtkWidget *window;
    std::vector<GtkWidget *> widgets;  // the widget holding each item's data
    // Null for items that are not list boxes. The pointers are borrowed: the tree view owns its
    // store.
    std::vector<GtkListStore *> stores;
    // Signal handlers hold pointers to these elements, so the vector must keep its size once the
    // first control is created; growing it could move them.
    std::vector<dlg_item_ref> refs;
    GMainLoop *loop;
    int updating;  // set while the layer itself changes a widget
    int width, height;
};

int dlg_init_common_controls(int *argc, char ***argv)
{
    return gtk_init_check(argc, argv) ? 1 : 0;
}

// Copies the class into out and returns 1. A null or unknown name returns 0 and leaves out
// untouched.
int dlg_get_class_info(const char *name, dlg_class *out)
{
    if (!name)
        return 0;
    if (std::string(name) == DLG_STANDARD_CLASS) {
        out->name = DLG_STANDARD_CLASS;
        out->icon = nullptr;
        return 1;
    }
    for (const dlg_class &cls : registered_classes) {
        if (cls.name == name) {
            *out = cls;
            return 1;
        }
    }
    return 0;
}

// The lookup also answers for the standard class, so "dialog" is refused like any taken name. The
// class is copied, but its icon is a plain pointer, so the picture must outlive the registration.
int dlg_register_class(const dlg_class *cls)
{
    dlg_class existing;
    if (cls->name.empty() || dlg_get_class_info(cls->name.c_str(), &existing))
        return 0;
    registered_classes.push_back(*cls);
    return 1;
}

// Draws the picture enlarged by a whole factor: dividing a target position by scale gives the
// source pixel, so at scale 4 the columns 0 to 3 read column 0. rows must hold height strings of
// width characters. The caller owns the result.
static GdkPixbuf *icon_pixbuf(const dlg_icon *icon, int scale)
{
    GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon->width * scale,
                                   icon->height * scale);
    gdk_pixbuf_fill(pb, 0);
    guchar *pixels = gdk_pixbuf_get_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < icon->height * scale; y++) {
        for (int x = 0; x < icon->width * scale; x++) {
            char key = icon->rows[y / scale][x / scale];
            for (int c = 0; c < icon->colours; c++) {
                if (icon->palette[c].key != key)
                    continue;
                // Four bytes a pixel (red, green, blue, alpha), with rows stride bytes apart. The
                // casts keep the low byte: 0xe03030 gives 0xe0, then 0xe030 cut to 0x30, then
                // 0x30.
                guchar *p = pixels + y * stride + x * 4;
                p[0] = guchar(icon->palette[c].rgb >> 16);
                p[1] = guchar(icon->palette[c].rgb >> 8);
                p[2] = guchar(icon->palette[c].rgb);
                p[3] = 255;
                break;
            }
        }
    }
    return pb;
}

// Offers the icon at one, two and four times its size: 16 by 16 yields 16, 32 and 64 pixels. The
// window takes its own references, so ours are released here.
static void set_window_icon(GtkWidget *window, const dlg_icon *icon)
{
    GList *list = nullptr;
    for (int scale = 1; scale <= 4; scale *= 2)
        list = g_list_append(list, icon_pixbuf(icon, scale));
    gtk_window_set_icon_list(GTK_WINDOW(window), list);
    g_list_free_full(list, g_object_unref);
}

// Native widgets come with generous padding; dialog controls are laid out
// for a small font and tight boxes.
static void apply_dialog_style(const dlg_template *tpl)
{
    // The fallbacks, Sans and 8 points, must match those in font_base_units: one draws the text,
    // the other measures the dialog units it has to fit.
    char *css = g_strdup_printf(
        "* { font-family: \"%s\"; font-size: %dpt; }\n"
        "button { padding: 0 4px; min-height: 0; min-width: 0; }\n"
        "entry { padding: 0 2px; min-height: 0; min-width: 0; }\n"
        "checkbutton { padding: 0; min-height: 0; }\n"
        "checkbutton check { margin: 0 4px 0 0; min-width: 12px; min-height: 12px; }\n"
        "frame > border { border-radius: 0; }\n",
        tpl->font ? tpl->font : "Sans", tpl->point_size > 0 ? tpl->point_size : 8);
    GtkCssProvider *provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    // Added for the whole screen, so it also styles this program's message boxes and file
    // choosers.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_free(css);
}

// The average character width and the height of the dialog's font, the
// base of its dialog units.
static void font_base_units(GtkWidget *window, const dlg_template *tpl, int *bx, int *by)
{
    PangoContext *ctx = gtk_widget_get_pango_context(window);
    PangoFontDescription *desc = pango_font_description_new();
    pango_font_description_set_family(desc, tpl->font ? tpl->font : "Sans");
    pango_font_description_set_size(desc, (tpl->point_size > 0 ? tpl->point_size : 8) *
                                              PANGO_SCALE);
    PangoLayout *layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    // 52 letters are measured, so a 26th of the width is that of two letters, and adding 1 before
    // halving rounds to the nearest pixel: 338 pixels give 13, then 14 / 2 = 7 for an average of
    // 6.5.
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    PangoFontMetrics *metrics = pango_context_get_metrics(ctx, desc, nullptr);
    int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                              pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    pango_font_description_free(desc);
    *bx = (w / 26 + 1) / 2;
    *by = height > 0 ? height : h;
    if (*bx <= 0)
        *bx = 6;
    if (*by <= 0)
        *by = 13;
}

// A click becomes a command carrying the control's id. Clicks that arrive after the dialog has
// ended are dropped.
static void on_clicked(GtkButton *, gpointer data)
{
    dlg_item_ref *ref = static_cast<dlg_item_ref *>(data);
    dlg_window *dlg = ref->dlg;
    if (!dlg->ended)
        dlg_send(dlg, DLG_MSG_COMMAND, dlg->items[ref->index].control->id, nullptr);
}

// Keeps the item in step with the user's tick. While updating is set the change came from the item
// itself, so there is nothing to copy back.
static void on_toggled(GtkToggleButton *button, gpointer data)
{
    dlg_item_ref *ref = static_cast<dlg_item_ref *>(data);
    if (ref->dlg->native->updating)
        return;
    ref->dlg->items[ref->index].checked = gtk_toggle_button_get_active(button) ? 1 : 0;
}

static void on_changed(GtkEditable *editable, gpointer data)
{
    dlg_item_ref *ref = static_cast<dlg_item_ref *>(data);
    if (ref->dlg->native->updating)
        return;
    ref->dlg->items[ref->index].text = gtk_entry_get_text(GTK_ENTRY(editable));
}

// Turns the dropped URI list into paths, sent as one message. The drop lives in this stack frame,
// so the procedure must not keep the pointer. A negative length means that no data was delivered.
static void on_drag_data_received(GtkWidget *, GdkDragContext *, gint, gint,
                                  GtkSelectionData *selection, guint, guint, gpointer data)
{
    dlg_item_ref *ref = static_cast<dlg_item_ref *>(data);
    dlg_window *dlg = ref->dlg;
    int len = gtk_selection_data_get_length(selection);
    if (dlg->ended || len < 0)
        return;
    dlg_drop drop;
    drop.paths = uri_list_to_paths(
        reinterpret_cast<const char *>(gtk_selection_data_get_data(selection)), size_t(len));
    drop.released = 0;
    dlg_send(dlg, DLG_MSG_DROPFILES, 0, &drop);
}

static gboolean on_delete(GtkWidget *, GdkEvent *, gpointer data)
{
    dlg_window *dlg = static_cast<dlg_window *>(data);
    if (!dlg->ended)
        dlg_send(dlg, DLG_MSG_CLOSE, 0, nullptr);
    return TRUE;  // the layer destroys the window when the run ends
}

static gboolean on_configure(GtkWidget *, GdkEventConfigure *event, gpointer data)
{
    dlg_window *dlg = static_cast<dlg_window *>(data);
    // A configure event also arrives when the window merely moves, so a message goes out only for
    // a new size. Starting from 0 by 0, the first real size counts as new.
    if (event->width != dlg->native->width || event->height != dlg->native->height) {
        dlg->native->width = event->width;
        dlg->native->height = event->height;
        if (!dlg->ended)
            dlg_send(dlg, DLG_MSG_SIZE, event->width,
                     reinterpret_cast<void *>(intptr_t(event->height)));
    }
    return FALSE;
}

// Builds a one-column tree view inside a scrolled window. The scrolled window is returned to be
// placed and sized, the view goes to data_widget. Nothing is sorted here: rows appear at the index
// dlg_native_list_inserted is given.
static GtkWidget *create_list(dlg_window *dlg, size_t index, GtkWidget **data_widget)
{
    const dlg_control *c = dlg->items[index].control;
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // The view holds its own reference, so from here on the store lives as long as the view.
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    GtkCellRenderer *renderer = gtk_cell_renderer_text_new();
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", renderer, "text", 0,
                                                nullptr);
    gtk_widget_set_can_focus(view, (c->style & DLG_TABSTOP) != 0);

    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll),
                                        (c->style & DLG_BORDER) ? GTK_SHADOW_IN : GTK_SHADOW_NONE);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                   (c->style & DLG_VSCROLL) ? GTK_POLICY_AUTOMATIC
                                                            : GTK_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(scroll), view);

    if (c->style & DLG_ACCEPTFILES) {
        // Copy and link only: a move would let the source delete the files.
        static const GtkTargetEntry targets[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};
        gtk_drag_dest_set(scroll, GTK_DEST_DEFAULT_ALL, targets, 1,
                          GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
        g_signal_connect(scroll, "drag-data-received", G_CALLBACK(on_drag_data_received),
                         &dlg->native->refs[index]);
    }
    dlg->native->stores[index] = store;
    *data_widget = view;
    return scroll;
}

// The height a list box gets: whole rows only, so that its last row does
// not run under the control placed just below it.
static int list_height(GtkWidget *scroll, GtkWidget *view, int height)
{
    // The frame depends on the style in force, so apply_dialog_style and placing the box in the
    // window have to come first.
    GtkStyleContext *ctx = gtk_widget_get_style_context(scroll);
    GtkStateFlags state = gtk_style_context_get_state(ctx);
    GtkBorder border, padding;
    gtk_style_context_get_border(ctx, state, &border);
    gtk_style_context_get_padding(ctx, state, &padding);
    int frame = border.top + border.bottom + padding.top + padding.bottom;

    GtkTreeViewColumn *column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
    GList *cells = column ? gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)) : nullptr;
    int row = 0;
    if (cells) {
        // A row takes the natural height of its text plus the view's separator. With 15 + 2 = 17
        // pixels a row and a frame of 2, a box of 247 pixels holds 14 rows and shrinks to 2 + 14 *
        // 17 = 240.
        gint minimum = 0, natural = 0, separator = 0;
        gtk_cell_renderer_get_preferred_height(GTK_CELL_RENDERER(cells->data), view, &minimum,
                                               &natural);
        gtk_widget_style_get(view, "vertical-separator", &separator, nullptr);
        row = natural + separator;
    }
    g_list_free(cells);
    return dlg_list_whole_rows_height(height, frame, row);
}

// Makes one item's widget from its current text and connects its handler. The returned widget and
// data_widget are the same except for a list box.
static GtkWidget *create_control(dlg_window *dlg, size_t index, GtkWidget **data_widget)
{
    const dlg_item &item = dlg->items[index];
    dlg_item_ref *ref = &dlg->native->refs[index];
    GtkWidget *w = nullptr;
    switch (item.control->kind) {
    case DLG_PUSHBUTTON:
        w = gtk_button_new_with_label(item.text.c_str());
        g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), ref);
        break;
    case DLG_LISTBOX:
        return create_list(dlg, index, data_widget);
    case DLG_GROUPBOX:
        w = gtk_frame_new(item.text.c_str());
        break;
    case DLG_CHECKBOX:
        w = gtk_check_button_new_with_label(item.text.c_str());
        g_signal_connect(w, "toggled", G_CALLBACK(on_toggled), ref);
        break;
    case DLG_STATIC:
        w = gtk_label_new(item.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(w), 0.0f);
        break;
    case DLG_EDIT:
        w = gtk_entry_new();
        // By default an entry's minimum width is far larger, and a size request cannot go below
        // the minimum. One character lets narrow boxes keep their width: 26 units on a base of 6
        // are 39 pixels.
        gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
        gtk_entry_set_has_frame(GTK_ENTRY(w), (item.control->style & DLG_BORDER) != 0);
        gtk_entry_set_text(GTK_ENTRY(w), item.text.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(w), TRUE);
        g_signal_connect(w, "changed", G_CALLBACK(on_changed), ref);
        break;
    }
    if (item.control->kind != DLG_STATIC && item.control->kind != DLG_GROUPBOX)
        gtk_widget_set_can_focus(w, (item.control->style & DLG_TABSTOP) != 0);
    *data_widget = w;
    return w;
}

// Shows an item's new data in its widget. item must point into dlg->items, since its index is
// found by subtracting the start of the vector.
void dlg_native_item_changed(dlg_window *dlg, const dlg_item *item)
{
    size_t index = size_t(item - dlg->items.data());
    GtkWidget *w = dlg->native->widgets[index];
    // Setting a tick or a text raises the same signals as the user's action; the flag makes
    // on_toggled and on_changed ignore them. Left set, it would make them ignore the user too.
    dlg->native->updating = 1;
    switch (item->control->kind) {
    case DLG_PUSHBUTTON: gtk_button_set_label(GTK_BUTTON(w), item->text.c_str()); break;
    case DLG_GROUPBOX: gtk_frame_set_label(GTK_FRAME(w), item->text.c_str()); break;
    case DLG_CHECKBOX: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), item->checked); break;
    case DLG_STATIC: gtk_label_set_text(GTK_LABEL(w), item->text.c_str()); break;
    case DLG_EDIT: gtk_entry_set_text(GTK_ENTRY(w), item->text.c_str()); break;
    case DLG_LISTBOX: break;
    }
    dlg->native->updating = 0;
}

void dlg_native_list_inserted(dlg_window *dlg, const dlg_item *item, int index)
{
    size_t i = size_t(item - dlg->items.data());
    // Paths need not be UTF-8; show them the way the desktop would.
    gchar *shown = g_filename_display_name(item->entries[index].c_str());
    gtk_list_store_insert_with_values(dlg->native->stores[i], nullptr, index, 0, shown, -1);
    g_free(shown);
}

// The loop stops once the running handler has returned, so code that follows dlg_end in a
// procedure still has a live dialog and can replace the result.
void dlg_native_ended(dlg_window *dlg)
{
    gtk_widget_hide(dlg->native->window);
    g_main_loop_quit(dlg->native->loop);
}

void dlg_native_message_box(dlg_window *dlg, const std::string &text)
{
    // The text goes in through "%s" because it may hold percent signs, such as "25 to 200 % in
    // steps of 25", which a format string would take for a conversion.
    GtkWidget *box = gtk_message_dialog_new(GTK_WINDOW(dlg->native->window), GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), dlg->tpl->caption);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

std::vector<std::string> dlg_native_choose_files(dlg_window *dlg, const char *title)
{
    std::vector<std::string> paths;
    if (!dlg || !dlg->native)
        return paths;
    GtkWidget *chooser = gtk_file_chooser_dialog_new(
        title, GTK_WINDOW(dlg->native->window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Add", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    GtkFileFilter *spc = gtk_file_filter_new();
    gtk_file_filter_set_name(spc, "SPC files");
    // Patterns are case-sensitive, so both spellings are listed; a name ending in .Spc shows under
    // All files.
    gtk_file_filter_add_pattern(spc, "*.spc");
    gtk_file_filter_add_pattern(spc, "*.SPC");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), spc);
    GtkFileFilter *all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The list and its strings are ours to free; a string is copied into paths before it goes.
        GSList *files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        for (GSList *f = files; f; f = f->next) {
            paths.push_back(static_cast<const char *>(f->data));
            g_free(f->data);
        }
        g_slist_free(files);
    }
    gtk_widget_destroy(chooser);
    return paths;
}

// Build: the native record of every item, the window in dialog units and
// the controls at their places.
static void init_native(dlg_native *native, dlg_window *dlg)
{
    native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    native->widgets.assign(dlg->items.size(), nullptr);
    native->stores.assign(dlg->items.size(), nullptr);
    native->refs.resize(dlg->items.size());
    for (size_t i = 0; i < dlg->items.size(); i++)
        native->refs[i] = {dlg, i};
    native->loop = g_main_loop_new(nullptr, FALSE);
    native->updating = 0;
    native->width = 0;
    native->height = 0;
    // create_control and the handlers go through dlg->native, so it is set before the first
    // control is made.
    dlg->native = native;
}

static void set_up_window(GtkWidget *widget, const dlg_template *tpl, const dlg_class &cls,
                          int bx, int by)
{
    GtkWindow *window = GTK_WINDOW(widget);
    gtk_window_set_title(window, tpl->caption ? tpl->caption : "");
    gtk_window_set_decorated(window, (tpl->style & DLG_WS_CAPTION) != 0);
    gtk_window_set_resizable(window, (tpl->style & DLG_WS_SIZEFRAME) != 0);
    gtk_window_set_deletable(window, (tpl->style & DLG_WS_SYSMENU) != 0);
    gtk_window_set_type_hint(window, (tpl->style & (DLG_WS_MINIMIZEBOX | DLG_WS_MAXIMIZEBOX))
                                         ? GDK_WINDOW_TYPE_HINT_NORMAL
                                         : GDK_WINDOW_TYPE_HINT_DIALOG);
    // Template units become pixels here: a width of 362 on a base of 6 is 362 * 6 / 4 = 543.
    gtk_window_set_default_size(window, dlg_units_to_px_x(tpl->w, bx),
                                dlg_units_to_px_y(tpl->h, by));
    gtk_window_move(window, dlg_units_to_px_x(tpl->x, bx), dlg_units_to_px_y(tpl->y, by));
    if (cls.icon)
        set_window_icon(widget, cls.icon);
}

static void place_controls(dlg_window *dlg, int bx, int by)
{
    dlg_native &native = *dlg->native;
    GtkWidget *fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(native.window), fixed);
    GtkWidget *ok_button = nullptr;
    for (size_t i = 0; i < dlg->items.size(); i++) {
        const dlg_control *c = dlg->items[i].control;
        GtkWidget *outer = create_control(dlg, i, &native.widgets[i]);
        gtk_fixed_put(GTK_FIXED(fixed), outer, dlg_units_to_px_x(c->x, bx),
                      dlg_units_to_px_y(c->y, by));
        // Placed first: the list's frame comes from its style in the window.
        int height = dlg_units_to_px_y(c->h, by);
        if (c->kind == DLG_LISTBOX)
            height = list_height(outer, native.widgets[i], height);
        gtk_widget_set_size_request(outer, dlg_units_to_px_x(c->w, bx), height);
        // The push button with id 1 becomes the default one, which entries activate on Enter.
        if (c->kind == DLG_PUSHBUTTON && c->id == 1)
            ok_button = outer;
    }
    // Enter in an edit box is the dialog's OK command.
    if (ok_button) {
        gtk_widget_set_can_default(ok_button, TRUE);
        gtk_window_set_default(GTK_WINDOW(native.window), ok_button);
    }
}

// The record comes first, then the font base by which both the window and its controls are
// measured.
static void build_window(dlg_window *dlg, dlg_native *native, const dlg_template *tpl,
                         const dlg_class &cls)
{
    init_native(native, dlg);
    int bx, by;
    font_base_units(native->window, tpl, &bx, &by);
    set_up_window(native->window, tpl, cls, bx, by);
    place_controls(dlg, bx, by);
    g_signal_connect(native->window, "delete-event", G_CALLBACK(on_delete), dlg);
    g_signal_connect(native->window, "configure-event", G_CALLBACK(on_configure), dlg);
}

// Run: the dialog procedure sets it up, then the window runs until a
// procedure ends the dialog.
static int run_window(dlg_window *dlg, const dlg_template *tpl)
{
    // Sent while the window is built but still hidden, so what the procedure fills in is there
    // when it first appears.
    dlg_send(dlg, DLG_MSG_INITDIALOG, 0, nullptr);
    // If the procedure has already ended the dialog, the loop must not start: the request to quit
    // has passed and would not stop it.
    if (!dlg->ended) {
        if (tpl->style & DLG_WS_VISIBLE)
            gtk_widget_show_all(dlg->native->window);
        g_main_loop_run(dlg->native->loop);
    }
    return dlg->result;
}

// Tear down: the window and whatever events it still has queued, the loop,
// then the dialog.
static void tear_down(dlg_window *dlg)
{
    // dlg->native stays set until the queue is drained, as the handlers read it. It is cleared
    // before dlg_destroy because the record belongs to dlg_run_modal's stack frame.
    gtk_widget_destroy(dlg->native->window);
    while (gtk_events_pending())
        gtk_main_iteration();
    g_main_loop_unref(dlg->native->loop);
    dlg->native = nullptr;
    dlg_destroy(dlg);
}

// Both failures are found before any window is created, so -1 leaves nothing to undo.
int dlg_run_modal(const dlg_template *tpl, dlg_proc proc)
{
    dlg_class cls;
    if (!dlg_get_class_info(tpl->class_name ? tpl->class_name : DLG_STANDARD_CLASS, &cls))
        return -1;
    if (!gdk_screen_get_default())
        return -1;

    // The window manager is given this name when a window is realised, so it is set before the
    // building.
    gdk_set_program_class(cls.name.c_str());
    apply_dialog_style(tpl);

    dlg_window *dlg = dlg_create(tpl, proc);
    dlg_native native;
    build_window(dlg, &native, tpl, cls);
    int result = run_window(dlg, tpl);
    tear_down(dlg);
    return result;
}
