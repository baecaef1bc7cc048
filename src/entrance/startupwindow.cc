/*
 * Shows a fixed-size GTK top-level window with the program's title and reports when it closes.
 * Create builds it and connects the destroy and draw signals with this object as their data.
 * OnDestroy clears window_ and calls on_closed_, and OnDraw prints the first-frame line at most
 * once.
 */
#include "entrance/startupwindow.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "base/check.h"
#include "programidentity.h"
#include "publicmodel/threads/vantorthread.h"

namespace {
constexpr int kWindowWidth = 596;
constexpr int kWindowHeight = 700;
}  // namespace

StartupWindow::StartupWindow(std::function<void()> on_closed) : on_closed_(std::move(on_closed)) {}

StartupWindow::~StartupWindow() {
  if (window_) {
    // Disconnected first, so that destroying the window here does not call OnDestroy and run
    // on_closed_ from inside the destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void StartupWindow::Create() {
  DCHECK(VantorThread::IsCurrentThread(VantorThread::UI)) << "UI thread only";
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window_), kWindowWidth, kWindowHeight);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  g_signal_connect(window_, "destroy", G_CALLBACK(&StartupWindow::OnDestroy), this);
  g_signal_connect(window_, "draw", G_CALLBACK(&StartupWindow::OnDraw), this);
  gtk_widget_show_all(window_);
}

void StartupWindow::Present() {
  DCHECK(VantorThread::IsCurrentThread(VantorThread::UI)) << "UI thread only";
  if (window_)
    gtk_window_present(GTK_WINDOW(window_));
}

void StartupWindow::OnDestroy(GtkWidget*, void* data) {
  auto* self = static_cast<StartupWindow*>(data);
  // Cleared before on_closed_ runs, so that Present and the destructor see the widget is gone.
  self->window_ = nullptr;
  if (self->on_closed_)
    self->on_closed_();
}

int StartupWindow::OnDraw(GtkWidget*, void*, void* data) {
  auto* self = static_cast<StartupWindow*>(data);
  // Tests wait for this line instead of polling the display.
  if (!self->reported_first_frame_ && std::getenv("QUILLOR_REPORT_FIRST_FRAME")) {
    self->reported_first_frame_ = true;
    std::printf("quillor: first frame\n");
    std::fflush(stdout);
  }
  // FALSE lets the default handlers go on to draw the window.
  return FALSE;
}
