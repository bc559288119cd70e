// The Sensor days left form without its window: what its lists and time box
// hold, the change-detection snapshot, Save's checks and confirmation, and
// the sensor-change question's preparation.
#pragma once

#include <optional>
#include <string>

#include "bin/tavelin-window/logic/date_picker_model.h"
#include "data/store.h"
#include "foundation/settings.h"
#include "reports/sensor.h"

namespace tavelin::sensor_form {

struct Form {
    date_picker::DatePickerModel date;
    std::string time_text;
};

// "{day number}|{trimmed time}"; a list without a selection counts as its
// first entry.
std::string snapshot(const Form& form);

inline constexpr std::string_view close_question =
    "Close without saving the new sensor date and time?";
inline constexpr std::string_view future_message =
    "The date and time you put on your sensor can't be in the future. Nothing was saved.";
// A start typed this many minutes ahead of the clock is still taken.
inline constexpr int64_t future_allowance = 5;

// Where the focus goes after a refused Save.
enum class Focus { unchanged, time_box, month_list };

struct SaveOutcome {
    bool saved = false;
    std::string message;  // the confirmation, or why nothing was saved
    Focus focus = Focus::unchanged;
};

// Records the typed start as a new sensor in the settings file.
[[nodiscard]] SaveOutcome save(const Form& form, MinuteStamp now);

// "Saved: your sensor was put on ..." for settings that hold the new start.
std::string confirmation(const Settings& settings, MinuteStamp now);

// Finds a likely sensor change nobody entered and marks it as asked in the
// settings file, so that it is asked once whatever the answer; the question
// to ask then, or none. Settings that cannot be read ask nothing.
std::optional<sensor::NewSensorQuestion> prepare_change_question(const ReadingsStore& readings,
                                                                 MinuteStamp now);

// The settings' flags that keep a change from being asked again.
void mark_asked(Settings& settings, const sensor::SensorChange& change);

}  // namespace tavelin::sensor_form
