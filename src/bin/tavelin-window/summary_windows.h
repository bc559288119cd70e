// The answers about the readings: Latest reading and Today's readings into the
// main Results box, and the five small windows that ask for a choice first
// (Estimated A1C, Compare, Week highs and lows, Patterns by time of day,
// Meals and responses). Each answer is made afresh from the data files.
#pragma once

#include "app.h"

namespace tavelin {

void on_latest_reading_clicked(App& app);
void on_todays_readings_clicked(App& app);

void open_estimated_a1c_window(App& app);
void on_estimated_a1c_agree(App& app);
void close_estimated_a1c_window(App& app);

void open_compare_window(App& app);
void on_compare_show_clicked(App& app);
void close_compare_window(App& app);
void update_compare_date_controls(App& app);

void open_patterns_window(App& app);
void on_patterns_show_clicked(App& app);
void close_patterns_window(App& app);

void open_week_highs_lows_window(App& app);
void on_find_clicked(App& app);
void close_week_highs_lows_window(App& app);
void update_find_default_number(App& app);

void open_meals_window(App& app);
void on_meals_show_clicked(App& app);
void close_meals_window(App& app);
void update_meals_date_controls(App& app);

// Puts all of the above into the record's slots.
void install_summary_windows(App& app);

}  // namespace tavelin
