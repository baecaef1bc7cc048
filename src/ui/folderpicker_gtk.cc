#include "ui/folderpicker.h"

#include <gtk/gtk.h>

#include <system_error>

#include "ui/gtkwindowhost.h"

namespace ui {

std::filesystem::path ChooseFolder(DesktopWindowHost* owner, const std::filesystem::path& start,
                                   const std::string& title) {
  // The desktop's host on Linux is always a GtkWindowHost.
  auto* host = static_cast<GtkWindowHost*>(owner);
  GtkWindow* parent = host && host->gtk_window() ? GTK_WINDOW(host->gtk_window()) : nullptr;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  std::error_code error;
  if (!start.empty() && std::filesystem::is_directory(start, error))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());

  std::filesystem::path chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    // Null for a place that is no local file (a network location of the desktop).
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(chooser);
  return chosen;
}

}  // namespace ui
