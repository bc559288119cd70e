// The Doctor report window without its window: what its controls hold, the
// report's options read from them, which controls are enabled, the summary,
// and saving the page and the spreadsheet beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bin/tavelin-window/logic/date_picker_model.h"
#include "bin/tavelin-window/logic/shell_services.h"
#include "foundation/question.h"
#include "foundation/timeutil.h"
#include "reports/doctor_report.h"

namespace tavelin::doctor_form {

// The checked Date range radio button.
enum class Dates : uint8_t { none, last_7, last_14, last_30, own };

// The Include check boxes, in the window's order.
inline constexpr size_t switch_count = 9;
inline constexpr size_t how_taken_switch = 7;
inline constexpr size_t meals_switch = 8;
inline constexpr std::array<bool, switch_count> opening_switches = {true, true, true,  true, true,
                                                                    true, true, false, false};

struct ReportForm {
    Dates dates = Dates::last_7;
    date_picker::DatePickerModel from;
    date_picker::DatePickerModel to;
    std::array<bool, switch_count> include = opening_switches;
    bool all_entries = true;
    bool only_word = false;
    std::string word;
    std::string name;
    std::string birth;
    std::string note;
    bool remember = false;
};

// Which meal controls can be used.
struct MealControls {
    bool radios = false;
    bool word = false;
    friend bool operator==(const MealControls&, const MealControls&) = default;
};
MealControls meal_controls(bool meals, bool all_entries, bool only_word);

// The From and To lists can be used only for the user's own dates.
inline bool own_dates_enabled(Dates dates) {
    return dates == Dates::own;
}

inline constexpr std::string_view blank_word_sentence =
    "Type a word to look for in your food log, or choose All entries.";

// The options, or the one sentence that stops the report. A blank word is
// found before the food log is read, so it never asks a question for nothing.
using OptionsOrSentence = std::variant<doctor::DoctorReportOptions, std::string>;
[[nodiscard]] OptionsOrSentence read_report_options(const ReportForm& form, MinuteStamp now,
                                                    QuestionCallback& questions);

// What Read report summary shows.
std::string summary_text(const ReportForm& form, MinuteStamp now, QuestionCallback& questions);

// The page and spreadsheet paths for a name the save dialog returned. A
// name that does not end in ".html" or ".htm" gets ".html" added, so that
// the page never is the spreadsheet and the browser always opens a page.
struct ReportPaths {
    std::string page;
    std::string spreadsheet;
    std::string spreadsheet_name;  // the file name alone
    bool extended = false;         // ".html" was added to the chosen name
    friend bool operator==(const ReportPaths&, const ReportPaths&) = default;
};
ReportPaths report_paths(std::string_view chosen);

inline constexpr std::string_view dialog_title = "Save the doctor report";

struct SaveOutcome {
    std::string text;
    bool finished_box = false;  // "Save report has finished" follows the text
    bool page_written = false;
    // Set only when everything was saved: the page to offer to open.
    std::optional<std::string> page;
};

// Reads the options, asks for the name, writes the page and the spreadsheet
// (each replaced whole or left as it was) and saves the remembered person.
// Boxes and the dialog are owned by `owner`.
SaveOutcome save_report(const ReportForm& form, MinuteStamp now, QuestionCallback& questions,
                        shell::WindowHandle owner);

// Asks whether to open the saved page; on Yes opens it and gives the text
// with how that went added. None when the user said No.
std::optional<std::string> offer_to_open(shell::WindowHandle owner, std::string_view page,
                                         std::string_view text);

// What closing the window reports.
std::string_view closing_text(bool saved_while_open);

}  // namespace tavelin::doctor_form
