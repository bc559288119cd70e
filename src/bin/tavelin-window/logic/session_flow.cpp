/*
 * Drives the start of a session and the one-time checks through a Screen. start_session applies
 * the settings to the program-wide state and shows the main window. It then offers to put back
 * missing files, makes safety copies, and fills the results box. startup_checks asks the sensor
 * question first, then runs the reading checks once, then the update part. A step that opens
 * another window returns early, and the CheckState flags carry progress to the next call.
 */
#include "session_flow.h"

#include <array>
#include <functional>
#include <utility>

#include "data/log_file.h"
#include "data/safety_copies.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "import/new_file.h"
#include "lifecycle.h"
#include "messages.h"
#include "online/update.h"
#include "platform/platform.h"
#include "reports/insights.h"
#include "reports/meals_report.h"
#include "reports/report.h"
#include "reports/sensor.h"
#include "reports/sensor_kinds.h"
#include "summary_forms.h"

namespace tavelin::session {

namespace {

// A failed save is ignored here: the settings writer logs it, and the check
// may come again next run.
void change_setting(const std::function<void(Settings&)>& change) {
    (void)settings::change_one(change);
}

// The results text for the on-open setting: the latest reading, or today's report.
std::string on_open_text(OnOpen on_open, SensorKind kind) {
    MinuteStamp now = timeutil::now().stamp;
    return summary_forms::answer_from_readings([&](const ReadingsStore& store) {
        return on_open == OnOpen::latest ? report::latest_reading(store, now, kind)
                                         : report::today(store, now, kind);
    });
}

void offer_new_entries(Screen& screen, SensorKind kind) {
    std::optional<log::EntriesAddedOutside> added = log::entries_added_outside();
    // Nothing is asked when no entries were added outside the program or the list of lines is
    // empty.
    if (!added || added->lines.empty()) return;
    std::string time = added->newest ? timeutil::date_time_text(*added->newest) : std::string();
    shell::WindowHandle owner = screen.main_window();
    if (!messages::ask_yes_no_default_no(
            owner, startup::new_entries_question(added->lines.size(), time))) {
        return;
    }
    // The question box lives on the stack for the length of the report call, owned by the main
    // window.
    messages::BoxQuestions questions(owner);
    screen.put_in_results_box(report::new_food_log_entries(added->lines, questions, kind));
}

void show_reminder(Screen& screen, int64_t today, const ReadingsStore& store, MinuteStamp now,
                   const Settings& settings) {
    // Reminds at most once a day. The day is recorded before the box shows, and a failed save only
    // lets it show again.
    if (settings.import_reminded == today) return;
    std::optional<std::string> warning =
        insights::newest_reading_warning(store, now, settings.sensor);
    if (!warning) return;
    change_setting([today](Settings& settings) { settings.import_reminded = today; });
    messages::message_box(screen.main_window(), *warning);
}

// Steps that run once per run; true when a window they opened took over.
bool reading_checks(Screen& screen, const CheckState& state) {
    store::LoadResult readings = store::load();
    if (!readings.store) return false;
    MinuteStamp now = timeutil::now().stamp;
    Settings settings = settings::load().settings;
    // The folder is looked at now, so a notice the timer left is stale: it
    // would offer the same file again after No.
    screen.drop_pending_notice();
    std::optional<NewFileNotice> notice = new_file::new_file_notice(settings);
    // Reset first, so a folder that is unset or has no CSV file leaves it empty.
    state.newest_seen.reset();
    if (settings.readings_folder) {
        std::optional<new_file::NewestCsv> newest =
            new_file::newest_csv_file(platform::path_from_utf8(*settings.readings_folder));
        if (newest) state.newest_seen = newest->time;
    }

    bool import_now = false;
    // The reminder shows only when there is no new file to offer. No on the offer declines that
    // file by its time.
    if (!notice) {
        show_reminder(screen, timeutil::day_of(now), *readings.store, now, settings);
    } else if (messages::ask_yes_no(screen.main_window(), notice->question)) {
        import_now = true;
    } else {
        tray::decline_file(notice->file_time);
    }

    // The sensor reminder shows either way, and its level is stored as the one warned about.
    if (std::optional<sensor::Reminder> reminder = sensor::reminder(settings, now)) {
        change_setting([level = reminder->level](Settings& s) { s.sensor_warned = level; });
        messages::message_box(screen.main_window(), reminder->text);
    }

    // The import starts after both boxes. Returning true with waiting set keeps startup_checks
    // from going on to the update part.
    if (import_now) {
        screen.import_new_file(platform::path_to_utf8(notice->path));
        state.waiting = true;
        return true;
    }
    if (screen.ask_about_sensor_change(*readings.store, now)) {
        state.waiting = true;
        return true;
    }
    return false;
}

void update_part(Screen& screen) {
    // updated_from is cleared before the news shows, so the news appears once. The update mode is
    // asked only when there is no news.
    std::optional<uint32_t> updated_from = settings::load().settings.updated_from;
    if (updated_from) {
        change_setting([](Settings& settings) { settings.updated_from.reset(); });
        if (std::optional<WhatsNew> news = whats_new(*updated_from, update::current_build())) {
            screen.show_whats_new(news->label, news->text);
            return;
        }
    }
    screen.ask_update_mode();
}

void offer_food_log(Screen& screen) {
    // Offered once, and only when the log file's metadata can't be read. The offered flag is set
    // before the question.
    if (settings::load().settings.log_offered) return;
    if (!files::metadata_error(log::log_path())) return;
    change_setting([](Settings& settings) { settings.log_offered = true; });
    if (!messages::ask_yes_no_default_no(screen.main_window(), food_log_offer)) return;
    std::optional<std::string> error = log::create_empty_log();
    screen.put_in_results_box(error ? *error : std::string(food_log_created));
}

}  // namespace

void start_session(Screen& screen, const std::optional<std::string>& extra) {
    settings::LoadResult loaded = settings::load();
    const Settings& settings = loaded.settings;
    // The program-wide time format, range, unit and sensor kind are set before the main window
    // shows anything.
    timeutil::set_24_hour(settings.time_format);
    units::set_target_range(settings.range_low, settings.range_high);
    units::set_mmol(settings.glucose_unit);
    sensor::set_current_kind(settings.sensor);
    settings::apply_to_problem_log(settings);

    screen.show_main_window(results_intro);

    std::optional<std::string> put_back;
    // Yes puts the missing files back, No keeps them as not put back. Either report goes into the
    // session messages.
    if (std::optional<MissingSinceLastUse> missing = safety_copies::find_missing()) {
        put_back =
            messages::ask_yes_no(screen.main_window(), safety_copies::put_back_question(*missing))
                ? safety_copies::put_back_missing(*missing)
                : safety_copies::keep_as_not_put_back(*missing);
    }
    (void)safety_copies::make_safety_copies();

    std::optional<std::string> shown = startup::session_messages(loaded.messages, extra, put_back);
    // The on-open text is used only when there are no session messages and the setting isn't
    // buttons.
    if (!shown && settings.on_open != OnOpen::buttons) {
        shown = on_open_text(settings.on_open, settings.sensor);
    }
    if (shown) screen.put_in_results_box(*shown);
    offer_new_entries(screen, settings.sensor);
}

void startup_checks(Screen& screen, const CheckState& state) {
    // The sensor question comes first until it was answered in the settings or during this run.
    if (!settings::load().settings.sensor_asked && !state.sensor_answered) {
        screen.open_sensor_question();
        return;
    }
    // done is set before the reading checks run, so they run once per state even when they hand
    // over to another window.
    if (!std::exchange(state.done, true) && reading_checks(screen, state)) return;
    update_part(screen);
}

std::optional<WhatsNew> whats_new(uint32_t updated_from, std::optional<uint32_t> running_build) {
    // None when the running build is unknown or not newer; for example, 120 updated from 120 gives
    // none.
    if (!running_build || *running_build <= updated_from) return std::nullopt;
    std::string old_name = update::version_name_of_build(updated_from);
    return WhatsNew{
        startup::whats_new_label(update::current_version_text(), old_name),
        startup::whats_new_text(update::changes_since(updated_from), old_name, version::is_beta())};
}

void agreement_accepted(Screen& screen, const CheckState& state) {
    std::optional<std::string> extra;
    // A failed agreement save doesn't stop the session: its text goes in as the extra message.
    if (std::optional<std::string> error = settings::save_agreement()) {
        extra = startup::agreement_not_saved(*error);
    }
    screen.hide_agreement_window();
    start_session(screen, extra);
    offer_food_log(screen);
    startup_checks(screen, state);
}

void answer_sensor_question(const CheckState& state, std::optional<SensorKind> chosen) {
    // The answer counts for this run even if the settings save fails. None keeps the stored kind
    // but still marks the question as asked.
    state.sensor_answered = true;
    if (chosen) sensor::set_current_kind(*chosen);
    change_setting([chosen](Settings& settings) {
        if (chosen) settings.sensor = *chosen;
        settings.sensor_asked = true;
    });
}

// The checked button's index picks the kind. No check or an index past the end gives libre15; for
// example, 2 gives dexcom_g7_15.
SensorKind sensor_kind_at(std::optional<size_t> checked) {
    constexpr std::array kinds = {SensorKind::libre15, SensorKind::libre14,
                                  SensorKind::dexcom_g7_15, SensorKind::dexcom_g7};
    size_t at = checked.value_or(0);
    return at < kinds.size() ? kinds[at] : kinds[0];
}

}  // namespace tavelin::session
