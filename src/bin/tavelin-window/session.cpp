#include "session.h"

#include "bin/tavelin-window/logic/lifecycle.h"
#include "bin/tavelin-window/logic/session_flow.h"
#include "foundation/settings.h"
#include "messages_win32.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr std::string_view agreement_box = "A&greement";
constexpr std::string_view agreement_tick = "&I have read this and understand it";
constexpr std::string_view sensor_box = "&About this question";

session::CheckState check_state(App& app) {
    return {app.startup_checks_done, app.startup_checks_waiting, app.sensor_question_answered,
            app.readings_folder_state};
}

// The start-up work on the program's own windows; the windows of other
// parts are reached through their slots (an empty one does nothing).
class AppScreen final : public session::Screen {
public:
    explicit AppScreen(App& app) : app_(app) {}

    shell::WindowHandle main_window() const override {
        return messages::handle_of(app_.window(WindowId::main));
    }
    void show_main_window(std::string_view intro) override {
        gui::set_text(app_.control(WindowId::main, "Re&sults"), intro);
        last_focus_main(app_) = app_.control(WindowId::main, "&Latest reading");
        HWND main = app_.window(WindowId::main);
        // Shown on itself: the start-up work that follows takes a moment, and
        // a control heard now would be cut off by a start-up box. The box
        // opens from the remembered control; with none, the step's end gives
        // it the focus.
        gui::DeferredReturn deferred(main);
        ShowWindow(main, SW_SHOW);
        SetForegroundWindow(main);
    }
    void put_in_results_box(std::string_view text) override {
        tavelin::put_in_results_box(app_, text);
    }
    void hide_agreement_window() override { ShowWindow(app_.window(WindowId::agreement), SW_HIDE); }
    void open_sensor_question() override { open_sensor_question_window(app_); }
    void import_new_file(const std::string& path) override {
        if (app_.slots.import_new_file) app_.slots.import_new_file(app_, path);
    }
    bool ask_about_sensor_change(const ReadingsStore& store, MinuteStamp now) override {
        return app_.slots.ask_about_sensor_change &&
               app_.slots.ask_about_sensor_change(app_, store, now);
    }
    void show_whats_new(const std::string& label, const std::string& text) override {
        // Only the middle button shows, as "&OK".
        if (app_.slots.show_update_window) {
            app_.slots.show_update_window(app_, 2, label, text, {"", "&OK", ""});
        }
    }
    void ask_update_mode() override {
        if (app_.slots.ask_update_mode) app_.slots.ask_update_mode(app_);
    }
    void drop_pending_notice() override { app_.pending_new_file.reset(); }

private:
    App& app_;
};

const std::vector<HWND>* sensor_radios(const App& app) {
    for (const auto& [window, group] : app.radio_groups) {
        if (window == WindowId::sensor_question) return &group;
    }
    return nullptr;
}

}  // namespace

void start_session(App& app, const std::optional<std::string>& extra) {
    AppScreen screen(app);
    session::start_session(screen, extra);
}

void startup_checks(App& app) {
    AppScreen screen(app);
    session::startup_checks(screen, check_state(app));
}

void open_agreement_window(App& app) {
    HWND box = app.control(WindowId::agreement, agreement_box);
    last_focus_agreement(app) = box;
    HWND window = app.window(WindowId::agreement);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    messages::focus_control(box);
    SendMessageW(box, EM_SETSEL, 0, 0);
}

void on_agreement_start(App& app) {
    HWND tick = app.control(WindowId::agreement, agreement_tick);
    if (SendMessageW(tick, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        messages::message_box(app.window(WindowId::agreement), startup::tick_the_box_message());
        last_focus_agreement(app) = tick;
        messages::focus_control(tick);
        return;
    }
    AppScreen screen(app);
    session::agreement_accepted(screen, check_state(app));
}

void open_sensor_question_window(App& app) {
    SensorKind stored = settings::load().settings.sensor;
    if (const std::vector<HWND>* radios = sensor_radios(app)) {
        size_t current = 0;
        while (current + 1 < radios->size() && session::sensor_kind_at(current) != stored) {
            ++current;
        }
        check_radio(*radios, current);
    }
    HWND box = app.control(WindowId::sensor_question, sensor_box);
    open_secondary(app, WindowId::sensor_question, box);
    SendMessageW(box, EM_SETSEL, 0, 0);
}

void close_sensor_question_window(App& app, bool ok) {
    std::optional<SensorKind> chosen;
    if (ok) {
        std::optional<size_t> checked;
        if (const std::vector<HWND>* radios = sensor_radios(app)) checked = checked_radio(*radios);
        chosen = session::sensor_kind_at(checked);
    }
    session::answer_sensor_question(check_state(app), chosen);
    // A start-up sentence the question came over is heard after it.
    HWND results = app.control(WindowId::main, "Re&sults");
    HWND target = gui::unheard(results) ? results : app.control(WindowId::main, "&Latest reading");
    // The main window comes back on itself: a question that follows takes the
    // focus from there, and only when none does the target gets it.
    gui::DeferredReturn deferred(app.window(WindowId::main));
    hide_secondary(app, WindowId::sensor_question, target);
    startup_checks(app);
}

void install_session(App& app) {
    app.slots.startup_checks = startup_checks;
    app.slots.close_sensor_question = close_sensor_question_window;
    app.slots.open[static_cast<size_t>(WindowId::agreement)] = open_agreement_window;
    app.slots.open[static_cast<size_t>(WindowId::sensor_question)] = open_sensor_question_window;
    app.slots.buttons[app.control(WindowId::agreement, "&Start")] = on_agreement_start;
}

}  // namespace tavelin
