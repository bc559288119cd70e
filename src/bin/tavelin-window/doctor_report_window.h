// The Doctor report window: the dates and sections of the report, its
// summary read aloud, and saving the page with its spreadsheet.
#pragma once

#include <string_view>

#include "app.h"
#include "bin/tavelin-window/logic/doctor_report_form.h"

namespace tavelin {

void open_doctor_report_window(App& app);
void update_report_date_controls(App& app);
void update_report_meals_controls(App& app);
// What the controls hold now.
doctor_form::ReportForm read_report_form(const App& app);
void on_read_report_summary_clicked(App& app);
void on_save_report_clicked(App& app);
void show_report_results(App& app, std::string_view text);
void close_doctor_report_window(App& app);

// Fills the window's slots and the main window's "Doctor report" button.
void install_doctor_report(App& app);

}  // namespace tavelin
