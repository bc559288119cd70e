// One visit to the Import window, from opening to closing: the plan Read
// file made and Import carries out, and the first lines of the imports that
// changed data, which the main window hears when the window closes. Plain,
// so that which event keeps the plan and which drops it is tested natively.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sensor_kind.h"
#include "import/import_plan.h"
#include "import/run_import.h"

namespace tavelin::import_window {

// What the main window is told, and what follows, when the window closes.
struct Closing {
    std::string text;         // for the main Results box
    bool ask_sensor = false;  // data changed: the sensor-change question may follow
};

class ImportVisit {
public:
    // Opening the window starts a fresh visit.
    void open();

    // Read file: its plan, or none.
    void keep_plan(std::optional<import::ImportPlan> plan);
    bool has_plan() const { return plan_.has_value(); }
    // Import: the plan is carried out at most once.
    [[nodiscard]] std::optional<import::ImportPlan> take_plan();
    // Another file type, or another file, needs Read file again.
    void on_file_type_clicked() { plan_.reset(); }
    // Browse: a chosen path drops the plan; a cancelled dialog keeps it.
    void on_browse_result(const std::optional<std::string>& chosen);

    // After Import: a changed data file queues the outcome's first line.
    void note_outcome(const ImportOutcome& outcome);
    const std::vector<std::string>& queued_lines() const { return queued_; }

    // Empties the visit.
    Closing close();

private:
    std::optional<import::ImportPlan> plan_;
    std::vector<std::string> queued_;
};

// After the closing's question (if any): true when the waiting start-up
// checks run now, which clears the flag. While the Sensor days left window
// the question opened is up, they wait for it to close instead, so that two
// secondary windows are never open at once.
[[nodiscard]] bool resume_checks_now(bool& startup_checks_waiting, bool sensor_window_opened);

// The text up to the first line feed, without a CR before it.
std::string first_line(std::string_view text);

// Read file's text with the line that says what happens next.
std::string with_closing_line(std::string_view text, bool has_plan);

inline constexpr std::string_view nothing_chosen_text =
    "No file or folder has been chosen yet. Press Browse to choose one.";
inline constexpr std::string_view no_plan_text =
    "Press Read file first, so you can hear what will be imported. Nothing was imported.";

// Where the user downloads their readings, by sensor kind and unit.
struct GlucoseSite {
    std::string_view caption;  // the website button's caption
    std::string_view address;
};
GlucoseSite glucose_report_site(SensorKind kind, bool mmol);

std::string browser_failed_text(std::string_view address);

// ---- The layout report ----
std::string layout_report_question(std::string_view reason);
std::string layout_report_saved_text(std::string_view shown, std::string_view report_path);
std::string layout_report_box_text(std::string_view data_folder);
std::string notepad_failed_text(std::string_view report_path);
// Notepad's command-line arguments: the report's path as one argument.
std::string notepad_arguments(std::string_view report_path);

}  // namespace tavelin::import_window
