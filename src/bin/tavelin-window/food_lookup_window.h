// The Food lookup window: search the two food databases, hear each match,
// ask for more details of one.
#pragma once

#include "app.h"

namespace tavelin {

void open_food_lookup_window(App& app);
void close_food_lookup_window(App& app);
void on_food_search_clicked(App& app);
void on_food_match_selected(App& app);
void on_more_details_clicked(App& app);

// Fills the window's slots and the main window's "Food lookup" button.
void install_food_lookup(App& app);

}  // namespace tavelin
