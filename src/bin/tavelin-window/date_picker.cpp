/*
 * Builds a date entry from three labelled drop-down lists and keeps it in step with a
 * DatePickerModel. model() reads the three selections and the day count, the model's functions
 * change that copy, and show() writes it back, touching only the lists that differ. fix_day_count
 * and set_date_entry both follow this read-change-show path, and read_date_range reads both
 * pickers' models. on_date_combo_changed fixes the day list after a month or year change.
 */
#include "date_picker.h"

#include <commctrl.h>

#include "bin/tavelin-window/logic/manifest.h"
#include "foundation/text_format.h"
#include "platform/win32/wide_text.h"

namespace tavelin {

namespace {

using date_picker::DatePickerModel;

std::optional<int> selection(HWND list) {
    // CB_GETCURSEL gives a negative value (CB_ERR) when nothing is selected, and that becomes no
    // selection.
    auto index = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (index < 0) return std::nullopt;
    return index;
}

void select(HWND list, std::optional<int> index) {
    // Sends only when the selection would change; no index sends -1, which clears the selection.
    if (selection(list) != index) SendMessageW(list, CB_SETCURSEL, index ? *index : -1, 0);
}

}  // namespace

std::variant<DatePicker, std::string> DatePicker::build(const DatePickerArgs& args) {
    std::string plain = ui::without_ampersands(args.label);
    // Shifts the month place right by whole spans and the lists one span down. With the month
    // label at column 2, 3 columns wide, on row 5, the day label goes to column 5 and the year
    // label to column 8, and their lists go on row 6.
    auto part_place = [&](int part, int row_offset) -> std::optional<gui::Place> {
        if (!args.place) return std::nullopt;
        gui::Place place = *args.place;
        place.column += part * place.columns;
        place.row += row_offset * place.rows;
        return place;
    };
    DatePicker picker;
    struct Part {
        std::string label;
        std::vector<std::string> items;
        bool access_key;
        HWND* made_label;
        HWND* made_list;
    };
    // Only the month label keeps the ampersand and its access key; the day and year labels use the
    // plain text. The day list starts with 31 days.
    const Part parts[] = {
        {text::format("{} month:", args.label), date_picker::month_items(), true,
         &picker.month_label, &picker.month_list},
        {text::format("{} day:", plain), date_picker::day_items(31), false, &picker.day_label,
         &picker.day_list},
        {text::format("{} year:", plain), date_picker::year_items(), false, &picker.year_label,
         &picker.year_list},
    };
    for (int part = 0; part < 3; ++part) {
        gui::Labelled made = gui::create_drop_down({.parent = args.parent,
                                                    .label = parts[part].label,
                                                    .label_place = part_place(part, 0),
                                                    .place = part_place(part, 1),
                                                    .items = parts[part].items,
                                                    .label_access_key = parts[part].access_key});
        if (!made.ok()) return made.error;
        *parts[part].made_label = made.label;
        *parts[part].made_list = made.field;
    }
    return picker;
}

DatePickerModel DatePicker::model() const {
    DatePickerModel model;
    model.month = selection(month_list);
    model.day = selection(day_list);
    model.year = selection(year_list);
    model.day_count = static_cast<int>(SendMessageW(day_list, CB_GETCOUNT, 0, 0));
    return model;
}

void DatePicker::show(const DatePickerModel& model) const {
    // Year and month are set first; the day list is then rebuilt to the model's count, only if the
    // count differs, before its selection is set.
    select(year_list, model.year);
    select(month_list, model.month);
    if (SendMessageW(day_list, CB_GETCOUNT, 0, 0) != model.day_count) {
        SendMessageW(day_list, CB_RESETCONTENT, 0, 0);
        for (const std::string& day : date_picker::day_items(model.day_count)) {
            SendMessageW(day_list, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(platform::win32::to_wide(day).c_str()));
        }
    }
    select(day_list, model.day);
}

void DatePicker::fix_day_count() const {
    DatePickerModel changed = model();
    date_picker::fix_day_count(changed);
    show(changed);
}

void set_date_entry(const DatePicker& picker, int64_t day_number) {
    DatePickerModel changed = picker.model();
    date_picker::set_date_entry(changed, day_number);
    picker.show(changed);
}

std::variant<date_picker::DayRange, std::string> read_date_range(const DatePicker& from,
                                                                 const DatePicker& to) {
    return date_picker::read_date_range(from.model(), to.model());
}

// Day list changes are left alone, because they never change the day count.
void on_date_combo_changed(std::span<const DatePicker* const> pickers, HWND control) {
    for (const DatePicker* picker : pickers) {
        if (control == picker->month_list || control == picker->year_list) {
            picker->fix_day_count();
        }
    }
}

}  // namespace tavelin
