/*
 * Runs the Import window. Opening it resets the file-type radios, the site button's caption and
 * the Results box. Read file reads the chosen path into a plan that import_visit keeps. Import
 * takes that plan and runs it, so each plan is used once. When no plan comes out, a reason may
 * lead to an offer to save a layout report. Closing hands the visit's report to the main window,
 * may ask about a sensor change and may resume the start-up checks. All text shown in Results goes
 * through show_import_results, which also logs it and moves the focus there.
 */
#include "import_window.h"

#include <utility>

#include "data/safety_copies.h"
#include "data/store.h"
#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "import/layout.h"
#include "import/read_file.h"
#include "import/run_import.h"
#include "import/unreadable.h"
#include "messages_win32.h"
#include "platform/platform.h"
#include "reports/sensor_kinds.h"
#include "routing.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr WindowId id = WindowId::import;
// Control captions double as the names used to look controls up.
constexpr std::string_view website_button = "Open LibreView to &get my file";
constexpr std::string_view path_box = "&File or folder to import:";
constexpr std::string_view results_box = "Re&sults";

HWND window(const App& app) {
    return app.window(id);
}

HWND results(const App& app) {
    return app.control(id, results_box);
}

const std::vector<HWND>& file_types(const App& app) {
    // An empty static list lets callers get a stable reference even when the radio group is not
    // found.
    static const std::vector<HWND> none;
    const std::vector<HWND>* group = radio_group_of(app, app.control(id, "Detect automatically"));
    return group != nullptr ? *group : none;
}

using import::ImportFileType;

// The position of the first checked button; Detect when none is.
ImportFileType checked_file_type(const App& app) {
    std::optional<size_t> place = checked_radio(file_types(app));
    // Relies on the radio buttons being in ImportFileType order. For example, if the third button
    // is checked, place is 2 and the type is the enumerator with value 2.
    return place ? static_cast<ImportFileType>(*place) : ImportFileType::Detect;
}

void focus_results(App& app) {
    messages::focus_control(results(app));
}

void finished_reading(App& app) {
    messages::message_box_finished(window(app), "Read file", "Results box", results(app));
}

// Offers a layout report for a file nobody can read; `shown` is the text
// already in the Results box.
void offer_layout_report(App& app, const std::string& path, std::string_view reason,
                         std::string_view shown) {
    // The question defaults to No. Declining, or a failed save, only returns the focus to Results.
    if (!messages::ask_yes_no_default_no(window(app),
                                         import_window::layout_report_question(reason))) {
        focus_results(app);
        return;
    }
    import::SavedLayoutReport saved = import::save_layout_report(path);
    if (!saved.folder) {
        messages::message_box(window(app), saved.message);
        focus_results(app);
        return;
    }
    problem_log::info("Layout report saved.");
    std::string report =
        platform::path_to_utf8(*saved.folder / platform::path_from_utf8(layout::report_file_name));
    // The saved-report text is built on top of what Results already shows, rather than replacing
    // it.
    show_import_results(app, import_window::layout_report_saved_text(shown, report));
    messages::message_box(
        window(app), import_window::layout_report_box_text(platform::path_to_utf8(*saved.folder)));
    // Started directly, never through the shell, with the path as one argument.
    if (shell::services().start_process("notepad.exe", import_window::notepad_arguments(report))) {
        messages::message_box(window(app), import_window::notepad_failed_text(report));
        focus_results(app);
    }
}

}  // namespace

void open_import_window(App& app) {
    app.import_visit.open();
    const std::vector<HWND>& group = file_types(app);
    // Every visit starts with the first file type checked.
    check_radio(group, 0);
    import_window::GlucoseSite site =
        import_window::glucose_report_site(sensor::current_kind(), units::is_mmol());
    gui::set_text(app.control(id, website_button), site.caption);
    gui::set_text(results(app),
                  messages::results_box_text(import::status_text(timeutil::now().stamp)));
    // The first radio button gets the focus, or Results if the group was not found.
    open_secondary(app, id, group.empty() ? results(app) : group.front());
}

void open_glucose_report_site(App& app) {
    import_window::GlucoseSite site =
        import_window::glucose_report_site(sensor::current_kind(), units::is_mmol());
    if (!shell::services().open(messages::handle_of(window(app)), site.address)) {
        messages::message_box(window(app), import_window::browser_failed_text(site.address));
    }
}

void on_import_browse_clicked(App& app) {
    auto owner = messages::handle_of(window(app));
    bool other_copy = checked_file_type(app) == import::ImportFileType::OtherCopy;
    // The OtherCopy file type picks a folder; every other type picks a file.
    std::optional<std::string> chosen =
        other_copy ? shell::services().choose_folder(owner, app.other_copy_dialog.title)
                   : shell::services().choose_file(owner, app.import_file_dialog.title,
                                                   app.import_file_dialog.filters);
    app.import_visit.on_browse_result(chosen);
    HWND focus = app.control(id, "&Browse...");
    if (chosen) {
        focus = app.control(id, path_box);
        gui::set_text(focus, *chosen);
    }
    // Records the control to return to, so later focus restoring lands on Browse after a cancel or
    // on the path field after a pick.
    last_focus_import(app) = focus;
    messages::focus_control(focus);
}

void on_read_file_clicked(App& app) {
    // The previous plan is dropped first, so a failed read cannot leave an old plan for Import.
    app.import_visit.keep_plan(std::nullopt);
    std::string path = messages::window_text(app.control(id, path_box));
    // A path of only spaces counts as nothing chosen.
    if (unicode::trim(path).empty()) {
        show_import_results(app, import_window::nothing_chosen_text);
        finished_reading(app);
        return;
    }
    import::ImportFileType type = checked_file_type(app);
    messages::BoxQuestions questions(messages::handle_of(window(app)));
    import::ReadFileResult read = import::read_file(path, type, questions);
    // Read before the plan is moved into import_visit below.
    bool has_plan = read.plan.has_value();
    std::string text = import_window::with_closing_line(read.text, has_plan);
    app.import_visit.keep_plan(std::move(read.plan));
    show_import_results(app, text);
    if (has_plan) {
        finished_reading(app);
        return;
    }
    // Only a file with no plan is checked for a reason; without one, reading just finishes.
    std::optional<std::string> reason = import::unreadable_reason(path, type);
    if (!reason) {
        finished_reading(app);
        return;
    }
    offer_layout_report(app, path, *reason, text);
}

void on_import_clicked(App& app) {
    // take_plan consumes the plan, so pressing Import twice without another Read file gives
    // no_plan_text the second time.
    std::optional<import::ImportPlan> plan = app.import_visit.take_plan();
    if (!plan) {
        show_import_results(app, import_window::no_plan_text);
    } else {
        ImportOutcome outcome = import::run_import(std::move(*plan));
        problem_log::info(text::format("Import: {}", import_window::first_line(outcome.text)));
        // Safety copies are made only when the import changed something; their result is ignored.
        if (outcome.changed) (void)safety_copies::make_safety_copies();
        app.import_visit.note_outcome(outcome);
        show_import_results(app, outcome.text);
    }
    messages::message_box_finished(window(app), "Import data", "Results box", results(app));
}

void close_import_window(App& app) {
    import_window::Closing closing = app.import_visit.close();
    close_with_report(app, id, closing.text);
    bool sensor_window_opened = false;
    // The sensor question is asked only when the visit asks for it and a handler is installed.
    if (closing.ask_sensor && app.slots.ask_about_sensor_change) {
        // A readings file that cannot be loaded only skips the question.
        store::LoadResult loaded = store::load();
        if (loaded.store) {
            sensor_window_opened =
                app.slots.ask_about_sensor_change(app, *loaded.store, timeutil::now().stamp);
        }
    }
    // The start-up checks run again only if one is installed and resume_checks_now agrees, given
    // what was waiting and whether the sensor window opened.
    if (import_window::resume_checks_now(app.startup_checks_waiting, sensor_window_opened) &&
        app.slots.startup_checks) {
        app.slots.startup_checks(app);
    }
}

void show_import_results(App& app, std::string_view text) {
    messages::log_shown_message("Import results", text);
    HWND box = results(app);
    gui::set_text(box, messages::results_box_text(text));
    last_focus_import(app) = box;
    // Puts the caret at the start with nothing selected, so the top of the text is in view.
    SendMessageW(box, EM_SETSEL, 0, 0);
    messages::focus_control(box);
}

void import_new_file(App& app, const std::string& path) {
    // Opening first resets the file type and Results; the path is then put in and Read file
    // pressed.
    open_import_window(app);
    gui::set_text(app.control(id, path_box), path);
    on_read_file_clicked(app);
}

void install_import_window(App& app) {
    auto route = [&app](WindowId window, std::string_view name, Slot slot) {
        // A route is added only for a control that exists.
        if (HWND button = app.control(window, name)) app.slots.buttons[button] = std::move(slot);
    };
    route(WindowId::main, "&Import data", open_import_window);
    route(id, website_button, open_glucose_report_site);
    route(id, "&Browse...", on_import_browse_clicked);
    route(id, "&Read file", on_read_file_clicked);
    route(id, "&Import", on_import_clicked);
    app.slots.open[static_cast<size_t>(id)] = open_import_window;
    app.slots.close[static_cast<size_t>(id)] = close_import_window;
    app.slots.import_new_file = import_new_file;
}

}  // namespace tavelin
