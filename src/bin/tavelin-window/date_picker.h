// A date entry of three drop-down lists (month, day, year 2010 to 2100), each
// after its label, whose day list always fits the chosen month. It mirrors a
// DatePickerModel, which holds the rules.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bin/tavelin-window/logic/date_picker_model.h"
#include "gui.h"

namespace tavelin {

struct DatePickerArgs {
    HWND parent = nullptr;
    std::string_view label;  // "&From": the month label carries the access key
    // Where the month label stands; the day and year parts follow to its
    // right with the same span, the lists on the row below.
    std::optional<gui::Place> place;
};

struct DatePicker {
    HWND month_label = nullptr;
    HWND day_label = nullptr;
    HWND year_label = nullptr;
    HWND month_list = nullptr;
    HWND day_list = nullptr;
    HWND year_list = nullptr;

    // Makes each label right before its list (the screen reader names a list
    // by the label before it); the first failure is returned.
    [[nodiscard]] static std::variant<DatePicker, std::string> build(const DatePickerArgs& args);

    // What the three lists show now.
    date_picker::DatePickerModel model() const;
    // Makes the lists show the model, touching only what differs.
    void show(const date_picker::DatePickerModel& model) const;

    void fix_day_count() const;
};

void set_date_entry(const DatePicker& picker, int64_t day_number);

std::variant<date_picker::DayRange, std::string> read_date_range(const DatePicker& from,
                                                                 const DatePicker& to);

// A selection changed in a drop-down list: the picker whose month or year list
// it was gets its day list fixed.
void on_date_combo_changed(std::span<const DatePicker* const> pickers, HWND control);

}  // namespace tavelin
