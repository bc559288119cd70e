// The Sensor days left window, where the user hears how long the sensor has
// left and records a new one, and the question that offers to record one
// when the readings suggest it.
#pragma once

#include <string>

#include "app.h"
#include "data/store.h"

namespace tavelin {

// `start` is used only for a detected change.
void open_sensor_days_left_window(App& app, bool detected_change, MinuteStamp start);
void on_sensor_save_clicked(App& app);
void close_sensor_days_left_window(App& app);
std::string sensor_form_snapshot(const App& app);
// True when the user agreed and the window is open.
bool ask_about_sensor_change(App& app, const ReadingsStore& readings, MinuteStamp now);

// The window's routes and slots.
void install_sensor_window(App& app);

}  // namespace tavelin
