/*
 * Keeps one Import window visit: the optional plan from Read file, and the first lines of the
 * imports that changed data. It also builds the texts and site links the window shows. Opening and
 * closing both drop the plan. Closing also hands over the queued lines and empties them; those
 * lines decide the main window's message and whether the sensor question follows.
 */
#include "bin/tavelin-window/logic/import_visit.h"

#include <utility>

#include "foundation/text_format.h"
#include "foundation/version.h"
#include "import/layout.h"
#include "platform/process.h"

namespace tavelin::import_window {

void ImportVisit::open() {
    plan_.reset();
    queued_.clear();
}

void ImportVisit::keep_plan(std::optional<import::ImportPlan> plan) {
    plan_ = std::move(plan);
}

std::optional<import::ImportPlan> ImportVisit::take_plan() {
    // Exchange leaves the plan empty, so a second Import without a new Read file gets nothing.
    return std::exchange(plan_, std::nullopt);
}

void ImportVisit::on_browse_result(const std::optional<std::string>& chosen) {
    // A cancelled dialog gives no path, so the plan from the earlier Read file stays.
    if (chosen) plan_.reset();
}

void ImportVisit::note_outcome(const ImportOutcome& outcome) {
    // Only outcomes that changed data and carry text are queued, and a multi-line text adds just
    // its first line.
    if (outcome.changed && !outcome.text.empty()) queued_.push_back(first_line(outcome.text));
}

Closing ImportVisit::close() {
    // The lines are moved out and the member is left empty, so a second close reports that nothing
    // was imported.
    std::vector<std::string> lines = std::exchange(queued_, {});
    plan_.reset();
    if (lines.empty()) return Closing{"Import window closed. Nothing was imported.", false};
    std::string text = "Import window closed.";
    for (const std::string& line : lines) {
        text += '\n';
        text += line;
    }
    return Closing{std::move(text), true};
}

bool resume_checks_now(bool& startup_checks_waiting, bool sensor_window_opened) {
    // Only the call that returns true clears the flag, so the waiting checks run once.
    if (!startup_checks_waiting || sensor_window_opened) return false;
    startup_checks_waiting = false;
    return true;
}

std::string first_line(std::string_view text) {
    // Example: "a\r\nb" gives "a". A text with no line feed is kept whole, with any trailing CR,
    // because the CR is dropped only before a found line feed.
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::string with_closing_line(std::string_view text, bool has_plan) {
    return std::string(text) +
           (has_plan ? "\nPress Import to go ahead, or Close to leave without importing."
                     : "\nNothing will be imported.");
}

// Both Libre kinds break out to the LibreView link below; the Dexcom kinds choose the Clarity site
// by unit.
GlucoseSite glucose_report_site(SensorKind kind, bool mmol) {
    switch (kind) {
        case SensorKind::libre15:
        case SensorKind::libre14:
            break;
        case SensorKind::dexcom_g7_15:
        case SensorKind::dexcom_g7:
            if (mmol) {
                return {"Open Dexcom Clarity (outside the United States) to &get my file",
                        version::clarity_ous_url()};
            }
            return {"Open Dexcom Clarity (United States) to &get my file", version::clarity_url()};
    }
    return {"Open LibreView to &get my file", version::libreview_url()};
}

std::string browser_failed_text(std::string_view address) {
    return text::format("Your web browser could not be opened. The site is at {}", address);
}

std::string layout_report_question(std::string_view reason) {
    return text::format(
        "{}\n\nYou can help add support for this kind of file. The program can save a layout "
        "report: a small text file that shows how your file is laid out, with every number "
        "changed to 9 and every name removed. Your readings are not in it. You can read it "
        "before sending it to anyone. Would you like to save a layout report?",
        reason);
}

std::string layout_report_saved_text(std::string_view shown, std::string_view report_path) {
    return text::format("{}\nA layout report was saved as the file {}.", shown, report_path);
}

std::string layout_report_box_text(std::string_view data_folder) {
    return text::format(
        "The layout report was saved as \"{}\" in the data folder, inside the folder where you "
        "put this program. On this computer, that is:\n{}\nPress OK to open it in Notepad, so "
        "you can read it before sending it.",
        layout::report_file_name, data_folder);
}

std::string notepad_failed_text(std::string_view report_path) {
    return text::format("Notepad could not be opened. The layout report is the file {}.",
                        report_path);
}

// The whole path becomes one quoted Windows argument, so spaces in it do not split it.
std::string notepad_arguments(std::string_view report_path) {
    return platform::quote_windows_argument(report_path);
}

}  // namespace tavelin::import_window
