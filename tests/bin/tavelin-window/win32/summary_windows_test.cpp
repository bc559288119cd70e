// The summary windows on a real (Wine) desktop over a small data folder: what
// every opening resets, and that each answer is the summary's own text, shown
// where the screen reader hears it once.
#include "summary_windows.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/tavelin-window/logic/summary_forms.h"
#include "built_app.h"
#include "foundation/settings.h"
#include "foundation/units.h"
#include "handlers.h"
#include "messages_win32.h"
#include "reports/doctor_report.h"
#include "reports/insights.h"
#include "reports/meals_report.h"
#include "reports/report.h"
#include "rig.h"
#include "routing.h"
#include "test_support/fake_shell.h"
#include "test_support/report_fixture.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scripted_questions.h"
#include "test_support/summary_readings.h"

namespace tavelin {
namespace {

using ui::WindowId;

// Drives the summary windows of a fully built app on a real desktop, over a fixture data folder of
// hourly readings and a food log, with the clock fixed at 09:30 on 10 March 2024. The
// SummaryWindows fixture writes the data and then builds and binds the app. Its helpers open a
// window by pressing a main-window button, press buttons, close by Escape or by the close box, and
// pump messages after each step. The tests check what every opening resets, and that each answer
// equals its report function's text with a single focus event on the box. They also cover the
// Dexcom wording when there are no readings, dates entered in the wrong order, and how the Find
// number follows the radios. FakeShell records message boxes, so a test can assert that none
// appeared or can script an answer to one.
bool checked(HWND radio) {
    return SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool tab_stop(HWND control) {
    return (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0;
}

// Both values start at 1 so that a failed EM_GETSEL cannot read as 0. The sum is 0 only when the
// selection starts and ends at 0, that is, when the caret sits at the top with nothing selected.
DWORD caret_start(HWND box) {
    DWORD start = 1, end = 1;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start + end;
}

class SummaryWindows : public test::ReportTest {
protected:
    SummaryWindows() {
        // Ten days of hourly readings with highs and lows, and a food log
        // whose dates can only be month/day.
        std::vector<Reading> readings;
        // 24 * 9 + 10 = 226 hours, which puts the last stamp at 10 March 09:00, just before the
        // 09:30 clock. Values of 55 + (hour * 37) % 260 run from 55 to 314, so some reach the Find
        // default of 300; for example, hour 7 gives 55 + 259 = 314.
        for (int64_t hour = 0; hour < 24 * 9 + 10; ++hour) {
            readings.push_back(
                test::sensor(at(2024, 3, 1, 0, 0) + hour * 60, 55 + (hour * 37) % 260));
        }
        write_readings(readings);
        write_food_log(
            "1:00 PM 2/20/2024\r\nSoup\r\n\r\n"
            "8:00 AM 3/9/2024\r\nOatmeal\r\n\r\n"
            "7:30 AM 3/10/2024\r\nToast and coffee\r\n\r\n");
        // The clock, the log level and the fake shell are already in place here, because members
        // are initialized before the constructor body runs. A failed build leaves app_ empty,
        // which each test's ASSERT_TRUE(app_) catches.
        app_ = test::build_bound_app();
        if (app_) install_handlers(*app_);
    }
    ~SummaryWindows() override {
        // The app is released first and the queue is pumped afterwards, so any messages still
        // queued are handled before the next fixture is built.
        app_.reset();
        test::rig::pump();
    }

    HWND control(WindowId id, std::string_view name) const { return app_->control(id, name); }

    // A hidden main-window button is pressed as its menu item presses it.
    void press(HWND button) {
        if (IsWindowVisible(button)) {
            // BM_CLICK goes through the button's own notification path. The pump that follows lets
            // posted messages run before the caller checks any state.
            SendMessageW(button, BM_CLICK, 0, 0);
        } else {
            on_button_pressed(*app_, button);
        }
        test::rig::pump();
    }
    void open(WindowId id, std::string_view opener) {
        // The main window is brought forward first, so that pressing the opener and the focus
        // checks act on the active window.
        test::rig::bring_forward(app_->window(WindowId::main));
        press(control(WindowId::main, opener));
        ASSERT_TRUE(IsWindowVisible(app_->window(id)));
    }
    // By Escape, or by the close box, which does the same.
    void close(WindowId id, bool close_box = false) {
        if (close_box) {
            SendMessageW(app_->window(id), WM_CLOSE, 0, 0);
            test::rig::pump();
        } else {
            test::rig::press_key(VK_ESCAPE);
        }
        // Either way, the window ends up hidden, and the main window, which stays disabled while
        // the summary window is open, is enabled again.
        EXPECT_FALSE(IsWindowVisible(app_->window(id)));
        EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    }

    // Loads the store the way the app sees it on disk. A failed load records a non-fatal failure
    // with the loader's message and returns an empty store, so the test can go on.
    static ReadingsStore readings() {
        store::LoadResult loaded = store::load();
        EXPECT_TRUE(loaded.store.has_value()) << loaded.message;
        return loaded.store ? std::move(*loaded.store) : ReadingsStore{};
    }
    static MinuteStamp now() { return timeutil::now().stamp; }

    std::string log() const { return work().read("data/problem log.txt"); }

    // Every date in these tests is worked out from this fixed time: today, the week's stretches
    // and the picker defaults.
    test::ScopedClock clock_{platform::LocalTime{2024, 3, 10, 9, 30, 0}};
    // Logging everything lets the week box test find the box lines in the problem log.
    test::ScopedLogLevel level_{problem_log::level_everything};
    test::FakeShell shell_;
    std::shared_ptr<App> app_;
};

TEST_F(SummaryWindows, EveryOpeningResetsTheChoices) {
    ASSERT_TRUE(app_);
    const int64_t today = timeutil::day_of(now());
    struct Case {
        WindowId id;
        std::string_view opener;
        std::vector<std::string_view> radios;
        std::string_view checked_at_open;
        std::string_view other;  // clicked before the window is opened again
        std::vector<std::string_view> pickers;
        std::vector<int64_t> days;  // what the pickers show at opening
    };
    const insights::Stretches week = insights::stretches(7, now());
    // Compare's pickers show the two seven-day stretches from insights::stretches. Meals' pickers
    // show today - 6 through today, which is seven days counted inclusively.
    const Case cases[] = {
        {WindowId::compare,
         "Compare",
         {"Last 7 days with the 7 days before", "Last 14 days with the 14 days before",
          "Last 30 days with the 30 days before", "My own dates"},
         "Last 7 days with the 7 days before",
         "My own dates",
         {"&From", "T&o", "Ea&rlier from", "Earlier &to"},
         {week.current_first, week.current_last, week.earlier_first, week.earlier_last}},
        {WindowId::patterns,
         "Patterns by time of day",
         {"Last 7 days", "Last 14 days", "Last 30 days"},
         "Last 14 days",
         "Last 30 days",
         {},
         {}},
        {WindowId::week_highs_lows,
         "Week highs and lows",
         {"Or &higher", "Or &lower"},
         "Or &higher",
         "Or &lower",
         {},
         {}},
        {WindowId::meals,
         "Meals and responses",
         {"Today", "Last 24 hours", "Last 7 days", "Last 14 days", "Last 30 days", "All entries",
          "My own dates"},
         "Last 7 days",
         "My own dates",
         {"&From", "T&o"},
         {today - 6, today}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener));
        // Round 0 closes with Escape and round 1 with the close box. The second opening proves
        // that the choices made in round 0 were undone.
        for (int round = 0; round < 2; ++round) {
            open(c.id, c.opener);
            EXPECT_FALSE(IsWindowEnabled(app_->window(WindowId::main)));
            HWND opening = control(c.id, ui::window_of(c.id).opening_focus);
            EXPECT_EQ(GetFocus(), opening);
            EXPECT_EQ(last_focus_of(c.id)(*app_), opening);
            for (std::string_view name : c.radios) {
                HWND radio = control(c.id, name);
                // Exactly the default radio is both checked and the group's tab stop, so Tab lands
                // on the selected choice.
                EXPECT_EQ(checked(radio), name == c.checked_at_open) << name << " round " << round;
                EXPECT_EQ(tab_stop(radio), name == c.checked_at_open) << name << " round " << round;
            }
            for (size_t i = 0; i < c.pickers.size(); ++i) {
                const DatePicker* picker = app_->picker(c.id, c.pickers[i]);
                ASSERT_NE(picker, nullptr);
                // The month, day and year lists stay disabled until My own dates is chosen. The
                // date shown is turned into a day number to compare it with the expected day.
                for (HWND list : {picker->month_list, picker->day_list, picker->year_list}) {
                    EXPECT_FALSE(IsWindowEnabled(list)) << c.pickers[i] << " round " << round;
                }
                timeutil::CivilDate shown = date_picker::date_of(picker->model());
                EXPECT_EQ(timeutil::days_from_civil(shown.year, shown.month, shown.day), c.days[i])
                    << c.pickers[i];
            }
            if (c.id == WindowId::week_highs_lows) {
                // Week highs and lows also resets its Number box to 300 and its Find results box
                // to the prompt.
                EXPECT_EQ(test::rig::text_of(control(c.id, "&Number")), "300");
                EXPECT_EQ(test::rig::text_of(control(c.id, "Find &results")),
                          summary_forms::find_prompt);
            }
            if (c.id == WindowId::meals) {
                // The words typed in round 0 must be gone when round 1 opens the window.
                EXPECT_EQ(test::rig::text_of(control(c.id, "&Words to look for (optional):")), "");
            }
            // The user's own choice, which the next opening undoes.
            HWND other = control(c.id, c.other);
            SendMessageW(other, BM_CLICK, 0, 0);
            test::rig::pump();
            // The tab stop moves to the clicked radio. In the windows that have pickers, that
            // radio is My own dates, so their day lists become enabled.
            EXPECT_TRUE(tab_stop(other));
            for (std::string_view name : c.pickers) {
                EXPECT_TRUE(IsWindowEnabled(app_->picker(c.id, name)->day_list))
                    << "own dates make " << name << " usable";
            }
            if (c.id == WindowId::meals) {
                gui::set_text(control(c.id, "&Words to look for (optional):"), "soup");
            }
            close(c.id, round == 1);
            EXPECT_EQ(GetFocus(), control(WindowId::main, "&Latest reading"));
        }
    }
}

TEST_F(SummaryWindows, ShowGivesTheSummarysTextAnnouncedOnce) {
    ASSERT_TRUE(app_);
    const ReadingsStore store = readings();
    const MinuteStamp at_now = now();
    struct Case {
        WindowId id;
        std::string_view opener;
        std::string_view show;
        std::string_view box;
        std::function<std::string()> expected;
    };
    // Each expected text comes from the report function called with the opening defaults checked
    // above: a 7-day compare, 14-day patterns, 300 or higher for Find, and the last 7 days with no
    // words for Meals.
    const Case cases[] = {
        {WindowId::compare, "Compare", "&Show", "Res&ults",
         [&] {
             insights::Stretches s = insights::stretches(7, at_now);
             return insights::compare(store, s.current_first, s.current_last, s.earlier_first,
                                      s.earlier_last);
         }},
        {WindowId::patterns, "Patterns by time of day", "&Show", "Res&ults",
         [&] { return insights::patterns_by_time_of_day(store, 14, at_now); }},
        {WindowId::week_highs_lows, "Week highs and lows", "&Find", "Find &results",
         [&] { return report::find_reading(store, at_now, 300, true, SensorKind::libre15); }},
        {WindowId::meals, "Meals and responses", "&Show", "Res&ults",
         [&] {
             test::ScriptedQuestions questions;
             doctor::DayRange week = doctor::days_through(7, at_now);
             return report::meals_and_responses(questions,
                                                report::MealFilter::days(week.first, week.last), "",
                                                SensorKind::libre15);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opener));
        open(c.id, c.opener);
        HWND box = control(c.id, c.box);
        const std::string expected = messages::results_box_text(c.expected());
        // Requiring \r\n makes sure that the caret-at-start check is made on a text of several
        // lines.
        ASSERT_NE(expected.find("\r\n"), std::string::npos) << "a text of several lines";
        for (bool focused_before : {false, true}) {
            SCOPED_TRACE(focused_before ? "the box had the focus" : "from the button");
            // The box is emptied first, so that the equality below proves the answer wrote it.
            gui::set_text(box, "");
            test::rig::FocusEvents events;
            // The box already has the focus, and events are cleared after SetFocus. A single event
            // is still expected, so the answer must focus the box again even though it already had
            // the focus.
            if (focused_before) {
                SetFocus(box);
                test::rig::pump();
                events.clear();
                on_button_pressed(*app_, control(c.id, c.show));
                test::rig::pump();
            } else {
                // Pressed from the button, the focus moves from Show to the box, and that move
                // must be the only focus event on the box.
                press(control(c.id, c.show));
            }
            EXPECT_EQ(test::rig::text_of(box), expected);
            EXPECT_EQ(GetFocus(), box);
            EXPECT_EQ(last_focus_of(c.id)(*app_), box);
            EXPECT_EQ(events.count_for(box), 1U);
            EXPECT_EQ(caret_start(box), 0U);
        }
        close(c.id);
    }
    EXPECT_TRUE(shell_.boxes().empty()) << "the food log's dates needed no question";
}

TEST_F(SummaryWindows, WeekBoxIsFilledLoggedAndFocusedAtOpening) {
    ASSERT_TRUE(app_);
    // The week text is computed before opening, so it can be compared with the box that the
    // opening fills.
    const std::string week = report::week(readings(), now(), SensorKind::libre15);
    open(WindowId::week_highs_lows, "Week highs and lows");
    HWND box = control(WindowId::week_highs_lows, "&Week highs and lows");
    EXPECT_EQ(test::rig::text_of(box), messages::results_box_text(week));
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(caret_start(box), 0U);
    // After Find, the problem log must hold a line for each box, found by its label.
    press(control(WindowId::week_highs_lows, "&Find"));
    std::string written = log();
    EXPECT_NE(written.find("Week highs and lows box: "), std::string::npos);
    EXPECT_NE(written.find("Find results box: "), std::string::npos);
}

TEST_F(SummaryWindows, MainWindowAnswersGoToTheResultsBox) {
    ASSERT_TRUE(app_);
    const ReadingsStore store = readings();
    HWND results = control(WindowId::main, "Re&sults");
    struct Case {
        std::string_view button;
        std::string expected;
    };
    const Case cases[] = {
        {"&Latest reading", report::latest_reading(store, now(), SensorKind::libre15)},
        {"Toda&y's readings", report::today(store, now(), SensorKind::libre15)},
    };
    // Each press below replaces the Results text and focuses the box with exactly one focus event.
    test::rig::bring_forward(app_->window(WindowId::main));
    for (const Case& c : cases) {
        test::rig::FocusEvents events;
        press(control(WindowId::main, c.button));
        EXPECT_EQ(test::rig::text_of(results), messages::results_box_text(c.expected)) << c.button;
        EXPECT_EQ(GetFocus(), results);
        EXPECT_EQ(events.count_for(results), 1U) << c.button;
    }

    // Estimated A1C: the warning first, then the answer in the main window.
    open(WindowId::estimated_a1c, "Estimated A1C");
    HWND warning = control(WindowId::estimated_a1c, "&Please read");
    EXPECT_EQ(GetFocus(), warning);
    EXPECT_EQ(caret_start(warning), 0U);
    // Escape cancels the warning. Focus returns to Results, the control the main window
    // remembered, and the text is still today's readings from the last case above.
    close(WindowId::estimated_a1c);
    EXPECT_EQ(GetFocus(), results) << "the main window's remembered control";
    EXPECT_EQ(test::rig::text_of(results),
              messages::results_box_text(report::today(store, now(), SensorKind::libre15)))
        << "Cancel shows nothing";

    open(WindowId::estimated_a1c, "Estimated A1C");
    test::rig::FocusEvents events;
    // Agreeing closes the warning and re-enables the main window, which then shows the estimate in
    // Results with one focus event.
    press(control(WindowId::estimated_a1c, "I &understand and agree"));
    EXPECT_FALSE(IsWindowVisible(app_->window(WindowId::estimated_a1c)));
    EXPECT_TRUE(IsWindowEnabled(app_->window(WindowId::main)));
    EXPECT_EQ(test::rig::text_of(results),
              messages::results_box_text(report::estimated_a1c(store, now(), SensorKind::libre15)));
    EXPECT_EQ(GetFocus(), results);
    EXPECT_EQ(events.count_for(results), 1U);
}

TEST_F(SummaryWindows, WithoutReadingsADexcomUserIsSentToADexcomClarityFile) {
    ASSERT_TRUE(app_);
    // The readings are emptied and a Dexcom G7 sensor is saved, and save_settings must report no
    // error. From here on, every answer names a Dexcom Clarity file instead of giving a number.
    write_readings({});
    Settings settings;
    settings.sensor = SensorKind::dexcom_g7_15;
    ASSERT_FALSE(test::save_settings(settings));
    auto has = [](HWND box, std::string_view sentence) {
        const std::string text = test::rig::text_of(box);
        EXPECT_NE(text.find(sentence), std::string::npos) << text;
    };
    HWND results = control(WindowId::main, "Re&sults");
    test::rig::bring_forward(app_->window(WindowId::main));
    press(control(WindowId::main, "&Latest reading"));
    has(results, "Import a Dexcom Clarity file to see your latest reading.");
    press(control(WindowId::main, "Toda&y's readings"));
    has(results, "Import a Dexcom Clarity file to see today's readings.");

    open(WindowId::estimated_a1c, "Estimated A1C");
    press(control(WindowId::estimated_a1c, "I &understand and agree"));
    has(results, "Import a Dexcom Clarity file to see your estimated A1C.");

    open(WindowId::week_highs_lows, "Week highs and lows");
    has(control(WindowId::week_highs_lows, "&Week highs and lows"),
        "Import a Dexcom Clarity file to see your week.");
    press(control(WindowId::week_highs_lows, "&Find"));
    has(control(WindowId::week_highs_lows, "Find &results"),
        "Import a Dexcom Clarity file to find a reading.");
    close(WindowId::week_highs_lows);

    open(WindowId::meals, "Meals and responses");
    press(control(WindowId::meals, "&Show"));
    has(control(WindowId::meals, "Res&ults"),
        "You have no saved readings yet, so no sugar numbers can be shown. Import a Dexcom "
        "Clarity file first.");
    // The same Meals Results text must hold both sentences at once.
    has(control(WindowId::meals, "Res&ults"),
        "No sugar readings yet: you have no saved readings. Import a Dexcom Clarity file and "
        "they will appear here.");
    close(WindowId::meals);
}

TEST_F(SummaryWindows, OwnDatesInTheWrongOrderAreTheAnswer) {
    ASSERT_TRUE(app_);
    const int64_t today = timeutil::day_of(now());
    struct Case {
        WindowId id;
        std::string_view opener;
        std::vector<std::pair<std::string_view, int64_t>> dates;
        std::string_view answer;
    };
    // In the first case, From is today and To is today - 3. In the second case, only the earlier
    // pair is set and the current pair keeps its opening dates; its expected answer is the
    // earlier-after-later message. In the Meals case, From is today and To is today - 1.
    const Case cases[] = {
        {WindowId::compare,
         "Compare",
         {{"&From", today},
          {"T&o", today - 3},
          {"Ea&rlier from", today},
          {"Earlier &to", today - 9}},
         date_picker::from_after_to_message},
        {WindowId::compare,
         "Compare",
         {{"Ea&rlier from", today - 2}, {"Earlier &to", today - 9}},
         summary_forms::earlier_after_later_message},
        {WindowId::meals,
         "Meals and responses",
         {{"&From", today}, {"T&o", today - 1}},
         date_picker::from_after_to_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer));
        open(c.id, c.opener);
        // My own dates enables the pickers before set_date_entry changes them.
        SendMessageW(control(c.id, "My own dates"), BM_CLICK, 0, 0);
        for (const auto& [name, day] : c.dates) set_date_entry(*app_->picker(c.id, name), day);
        press(control(c.id, "&Show"));
        EXPECT_EQ(test::rig::text_of(control(c.id, "Res&ults")), c.answer);
        EXPECT_EQ(GetFocus(), control(c.id, "Res&ults"));
        close(c.id);
    }
    // Wrong order is answered in the Results box with the focus there, and no message box appears.
    EXPECT_TRUE(shell_.boxes().empty());
}

TEST_F(SummaryWindows, FindNumberFollowsTheRadiosUntilTyped) {
    ASSERT_TRUE(app_);
    // In mmol mode, the Number box starts at 16.7 for Or higher.
    units::set_mmol(true);
    open(WindowId::week_highs_lows, "Week highs and lows");
    HWND number = control(WindowId::week_highs_lows, "&Number");
    HWND higher = control(WindowId::week_highs_lows, "Or &higher");
    HWND lower = control(WindowId::week_highs_lows, "Or &lower");
    EXPECT_EQ(test::rig::text_of(number), "16.7");
    struct Step {
        std::string_view typed;  // empty: keep the box
        HWND click;
        std::string_view after;
    };
    // Trace: with the box untouched, lower gives 3.9 and higher gives 16.7 again. A typed 12
    // survives the lower click. Typing 16.7, the higher default, still lets lower replace it with
    // 3.9, so a typed value equal to the shown default keeps following the radio.
    const Step steps[] = {
        {"", lower, "3.9"}, {"", higher, "16.7"}, {"12", lower, "12"}, {"16.7", lower, "3.9"}};
    for (const Step& step : steps) {
        if (!step.typed.empty()) gui::set_text(number, step.typed);
        SendMessageW(step.click, BM_CLICK, 0, 0);
        test::rig::pump();
        EXPECT_EQ(test::rig::text_of(number), step.after);
    }

    // A number that cannot be used: a box, then the Number box again.
    gui::set_text(number, "abc");
    // The scripted OK answers the one box that Find raises for text that cannot be parsed. That
    // box carries parse_search_value's own message and is owned by the week window.
    shell_.answer_boxes({shell::answer::ok});
    press(control(WindowId::week_highs_lows, "&Find"));
    ASSERT_EQ(shell_.boxes().size(), 1U);
    EXPECT_EQ(shell_.boxes()[0].text, units::parse_search_value("abc").message);
    EXPECT_EQ(shell_.boxes()[0].owner,
              messages::handle_of(app_->window(WindowId::week_highs_lows)));
    // After the box is answered, both the focus and the remembered control are the Number box, and
    // Find results still shows the prompt.
    EXPECT_EQ(GetFocus(), number);
    EXPECT_EQ(last_focus_week_highs_lows(*app_), number);
    EXPECT_EQ(test::rig::text_of(control(WindowId::week_highs_lows, "Find &results")),
              summary_forms::find_prompt);
}

}  // namespace
}  // namespace tavelin
