// The first time the user sees the program in a run, the once-per-run checks
// after it, and what the two first-run windows decide. The model work is
// real; what happens on screen goes through `Screen`, so the whole order can
// be followed without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/store.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"
#include "shell_services.h"

namespace tavelin::session {

// The Results box before anything is asked for.
inline constexpr std::string_view results_intro =
    "Press a button above, or choose from the menus (press Alt to reach them), to see a summary "
    "here. Nothing is shown until you ask.";

inline constexpr std::string_view food_log_offer =
    "Would you like to start a food log? A food log is where you write down what you ate, "
    "medicine you took, sensor changes, or anything else, with the date and time. The program "
    "uses it in Meals and responses and the doctor report. Yes creates an empty file named "
    "log.txt in this program's data folder. You can add entries with the Add log entry button, or "
    "in Notepad.";

inline constexpr std::string_view food_log_created =
    "Created your food log, log.txt, in this program's data folder. It is empty for now. Press "
    "Add log entry (Alt+E) to write your first entry.";

// What the start-up work does on screen.
class Screen {
public:
    virtual ~Screen() = default;
    // Owns the boxes and questions asked here.
    virtual shell::WindowHandle main_window() const = 0;
    // The intro text set directly into the Results box (neither logged nor
    // focused), then the main window shown with "&Latest reading"
    // remembered; it gets the focus when the start-up step ends or a box
    // opens, whichever comes first.
    virtual void show_main_window(std::string_view intro) = 0;
    // The text into the Results box, which becomes the main window's
    // remembered control, without moving the focus: a start-up answer that
    // a box may come over is heard once, when the boxes are done.
    virtual void put_in_results_box(std::string_view text) = 0;
    virtual void hide_agreement_window() = 0;
    virtual void open_sensor_question() = 0;
    // Import opened with the file in its field and Read file pressed.
    virtual void import_new_file(const std::string& path) = 0;
    // True when the user agreed and the Sensor days left window is open.
    virtual bool ask_about_sensor_change(const ReadingsStore& store, MinuteStamp now) = 0;
    virtual void show_whats_new(const std::string& label, const std::string& text) = 0;
    virtual void ask_update_mode() = 0;
    // A new-file notice the folder timer found is dropped: the checks
    // look at the folder themselves.
    virtual void drop_pending_notice() = 0;
};

// The run's progress through the checks, kept in the application record
// (a question box runs the message loop, so nothing is copied out).
struct CheckState {
    bool& done;     // the reading checks ran (or were skipped) this run
    bool& waiting;  // a window they opened resumes them when it closes
    // The sensor question was answered this run, even when its answer could
    // not be stored: an unreadable settings file must not ask it forever.
    bool& sensor_answered;
    std::optional<int64_t>& newest_seen;  // the readings folder's newest .csv time
};

// Shows the main window and fills its Results box; `extra` follows the
// settings messages.
void start_session(Screen& screen, const std::optional<std::string>& extra);

// The once-per-run questions, resumable: the reading checks run once, the
// update part each time it is reached.
void startup_checks(Screen& screen, const CheckState& state);

// The what's-new window's label and text after an update from `updated_from`;
// none unless the running build is known and newer.
struct WhatsNew {
    std::string label;
    std::string text;
};
std::optional<WhatsNew> whats_new(uint32_t updated_from, std::optional<uint32_t> running_build);

// Start in the agreement window with the box ticked: the agreement stored,
// the session started, the food log offered once, then the checks.
void agreement_accepted(Screen& screen, const CheckState& state);

// The sensor question closed: OK stores the chosen kind, any close marks
// the question answered.
void answer_sensor_question(const CheckState& state, std::optional<SensorKind> chosen);

// The kind of the first checked radio (the first radio when none is).
SensorKind sensor_kind_at(std::optional<size_t> checked);

}  // namespace tavelin::session
