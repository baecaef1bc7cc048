// The floor the panel's start-up is measured against: a bare GTK 3 window of the panel's size
// that prints "first frame" after its first frame, started the way the panel starts.
//
// With --picture-and-text it also draws what any skinned window draws at least: a picture that
// covers the window and one line of text, the least the panel could cost.
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kWidth = 596;
constexpr int kHeight = 700;

bool g_picture_and_text = false;

void DrawPictureAndText(cairo_t* cr) {
  // Made at the first draw, as a decoded picture would be.
  static cairo_surface_t* picture = [] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* picture_cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.13, 0.14, 0.16);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.10, 0.11, 0.13);
    cairo_set_source(picture_cr, gradient);
    cairo_paint(picture_cr);
    cairo_pattern_destroy(gradient);
    cairo_destroy(picture_cr);
    return surface;
  }();
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Arial Bold 18");
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, "Server Configuration Panel", -1);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 140, 40);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

}  // namespace

int main(int argc, char** argv) {
  g_setenv("GDK_GL", "disable", TRUE);
  if (!gtk_init_check(&argc, &argv))
    return 1;
  g_picture_and_text = argc > 1 && std::strcmp(argv[1], "--picture-and-text") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  if (g_picture_and_text)
    gtk_widget_set_app_paintable(window, TRUE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Reported as the panel reports it: once the first frame has been handed to the display (an
  // idle call after the draw), not when drawing starts.
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     if (g_picture_and_text)
                       DrawPictureAndText(cr);
                     static bool reported = false;
                     if (!reported) {
                       reported = true;
                       g_idle_add_full(
                           G_PRIORITY_LOW,
                           [](gpointer) -> gboolean {
                             std::printf("quillor: first frame\n");
                             std::fflush(stdout);
                             return G_SOURCE_REMOVE;
                           },
                           nullptr, nullptr);
                     }
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
