// The Import window: choose a file or folder, hear what is in it with Read
// file, bring it in with Import; on closing the main window hears what the
// visit changed.
#pragma once

#include <string>
#include <string_view>

#include "app.h"

namespace tavelin {

void open_import_window(App& app);
void open_glucose_report_site(App& app);
void on_import_browse_clicked(App& app);
void on_read_file_clicked(App& app);
void on_import_clicked(App& app);
void close_import_window(App& app);
// Logged under "Import results", then shown in the window's Results box,
// which takes the focus.
void show_import_results(App& app, std::string_view text);

// Opens the window with the path in its field and presses Read file.
void import_new_file(App& app, const std::string& path);

// The window's routes and slots.
void install_import_window(App& app);

}  // namespace tavelin
