/*
 * Drives the window's start-up logic (start_session, startup_checks, answer_sensor_question and
 * agreement_accepted) against a fixed clock, in-memory credentials and a fake shell whose message
 * boxes return scripted answers. RecordingScreen turns every screen call into a short text, so
 * each test compares the exact order of what appeared. The fixture's flags and newest_seen_ go to
 * the logic through state() as a CheckState. The logic's writes to it show up in those fields
 * afterwards, so the tests read them to see whether the reading checks ran, whether a window is
 * awaited, and which file time was seen. new_run() clears them to stand for a fresh program start
 * between cases.
 */
#include "bin/tavelin-window/logic/session_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bin/tavelin-window/logic/lifecycle.h"
#include "data/log_file.h"
#include "data/store.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "online/update.h"
#include "reports/report.h"
#include "reports/sensor_kinds.h"
#include "test_support/fake_shell.h"
#include "test_support/report_fixture.h"
#include "test_support/saved_settings.h"
#include "test_support/summary_readings.h"

namespace tavelin::session {
namespace {

namespace fs = std::filesystem;
using shell::answer::no;
using shell::answer::ok;
using shell::answer::yes;

// What the start-up work did on screen, in order.
class RecordingScreen final : public Screen {
public:
    // Each screen call appends one entry here, and tests compare the whole vector, so any extra,
    // missing or reordered call fails.
    std::vector<std::string> done;
    // What ask_about_sensor_change returns; a true answer makes the checks wait for the
    // sensor-change window, as AgreedSensorChangeWaitsForItsWindow shows.
    bool sensor_change_agreed = false;

    // A fixed handle, so a test can check that a message box is owned by the main window (owner
    // 7).
    shell::WindowHandle main_window() const override { return 7; }
    void show_main_window(std::string_view intro) override {
        done.push_back("main: " + std::string(intro));
    }
    void put_in_results_box(std::string_view text) override {
        done.push_back("put: " + std::string(text));
    }
    void hide_agreement_window() override { done.push_back("hide agreement"); }
    void open_sensor_question() override { done.push_back("sensor question"); }
    // Only the file name is kept, so the entry does not depend on the temporary work folder's
    // path.
    void import_new_file(const std::string& path) override {
        done.push_back("import " + fs::path(path).filename().string());
    }
    bool ask_about_sensor_change(const ReadingsStore&, MinuteStamp) override {
        done.push_back("sensor change?");
        return sensor_change_agreed;
    }
    void show_whats_new(const std::string& label, const std::string& text) override {
        done.push_back("whats new: " + label + " | " + text);
    }
    void ask_update_mode() override { done.push_back("update mode"); }
    void drop_pending_notice() override { done.push_back("drop notice"); }
};

// 2024-03-20 09:30 local, the same minute in UTC.
constexpr int64_t now_seconds = 1710927000;

// The local clock and the UTC clock override are set to the same minute, so day boundaries,
// reading ages and file ages all agree with each other.
class Session : public test::ReportTest {
protected:
    Session() : clock_(platform::LocalTime{2024, 3, 20, 9, 30, 0}) {
        platform::overrides().utc_clock = [] { return now_seconds; };
    }
    // The UTC override must be cleared here, or later tests would keep running at this fixed time.
    ~Session() override { platform::overrides().utc_clock = nullptr; }

    // The logic writes through the returned CheckState, so done_, waiting_ and newest_seen_ hold
    // its results after each call.
    CheckState state() { return {done_, waiting_, answered_, newest_seen_}; }
    // A fresh run: the flags of the record start over.
    void new_run() {
        // Only the per-run flags and the screen log start over; saved settings and files on disk
        // stay, as they would between two program starts.
        done_ = waiting_ = answered_ = false;
        newest_seen_.reset();
        screen_.done.clear();
    }
    // save_settings returns an error value, so a false result means the file was written.
    void save(const Settings& settings) { ASSERT_FALSE(test::save_settings(settings)); }
    Settings saved() { return settings::load().settings; }
    // Settings that pass the first-run question.
    static Settings asked() {
        // agreed_version 5 is the value agreement_accepted stores, so the agreement counts as
        // accepted.
        Settings settings;
        settings.agreed_version = 5;
        settings.sensor_asked = true;
        return settings;
    }
    // Readings whose newest is four days old.
    void old_readings() { write_readings({test::sensor(at(2024, 3, 16, 9, 0), 120)}); }
    // Writes a one-reading export into Downloads and sets its modification time to `modified`
    // seconds since the epoch, so the folder check sees it as new or old against now_seconds.
    fs::path download(std::string_view name, int64_t modified) {
        work().write("Downloads/" + std::string(name),
                     "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose "
                     "mg/dL,Scan Glucose mg/dL\nReader,AB12,03-19-2024 11:58 PM,0,104,\n");
        fs::path path = work().path() / "Downloads" / platform::path_from_utf8(name);
        // file_clock need not share system_clock's epoch, so the time is converted with from_sys
        // rather than used as a file time directly.
        fs::last_write_time(
            path, std::chrono::file_clock::from_sys(
                      std::chrono::system_clock::time_point(std::chrono::seconds(modified))));
        return path;
    }
    std::string downloads() const { return platform::path_to_utf8(work().path() / "Downloads"); }
    // The entry RecordingScreen records when show_main_window gets the results intro.
    std::string results_intro_line() const { return "main: " + std::string(results_intro); }

    test::ScopedClock clock_;
    test::ScopedMemoryCredentials credentials_;
    test::FakeShell shell_;
    RecordingScreen screen_;
    bool done_ = false;
    bool waiting_ = false;
    bool answered_ = false;
    std::optional<int64_t> newest_seen_;
};

// Five start-ups that differ in settings-file content, on_open choice, extra message and readings
// file; each expects the intro first, then at most one results entry.
TEST_F(Session, MessagesComeFirstAndOnlyWithoutThemIsOnOpenActedOn) {
    struct Case {
        std::string_view name;
        std::string_view settings_extra;  // a line added to the file
        OnOpen on_open;
        std::optional<std::string> extra;
        bool readings_unreadable;
        std::string shown;  // empty: nothing more than the intro
    };
    const std::string bad_line =
        "Line 2 of the settings file could not be read, so it was ignored: nonsense";
    // Passed as start_session's extra message; it is shown after the settings messages, and in
    // that case the on_open choice gives no report.
    const std::string not_stored = startup::agreement_not_saved("The disk is full.");
    const Case cases[] = {
        {"messages, then the extra one", "nonsense\r\n", OnOpen::latest, not_stored, false,
         bad_line + "\n" + not_stored},
        {"buttons shows nothing", "", OnOpen::buttons, std::nullopt, false, ""},
        {"latest", "", OnOpen::latest, std::nullopt, false, "latest"},
        {"today", "", OnOpen::today, std::nullopt, false, "today"},
        {"latest without readings", "", OnOpen::latest, std::nullopt, true, "load error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_run();
        Settings settings = asked();
        settings.on_open = c.on_open;
        // A leading comment line, then the optional bad line, then the normal settings text.
        work().write("data/settings.txt",
                     "# x\r\n" + std::string(c.settings_extra) + settings::file_text(settings));
        if (c.readings_unreadable) {
            // A header followed by a line the store cannot parse, so store::load returns no store,
            // only a message.
            work().write("data/readings.csv", "Serial Number,Time,Glucose mg/dL,Kind\r\n\xff\r\n");
        } else {
            old_readings();
        }
        start_session(screen_, c.extra);
        // The expected report is rebuilt from the same report functions at the fixed minute, so
        // the test checks which report was chosen rather than its wording.
        std::vector<std::string> want = {results_intro_line()};
        store::LoadResult loaded = store::load();
        if (c.shown == "latest") {
            want.push_back("put: " + report::latest_reading(*loaded.store, at(2024, 3, 20, 9, 30),
                                                            SensorKind::libre15));
        } else if (c.shown == "today") {
            want.push_back("put: " + report::today(*loaded.store, at(2024, 3, 20, 9, 30),
                                                   SensorKind::libre15));
        } else if (c.shown == "load error") {
            ASSERT_FALSE(loaded.store);
            want.push_back("put: " + loaded.message);
        } else if (!c.shown.empty()) {
            want.push_back("put: " + c.shown);
        }
        EXPECT_EQ(screen_.done, want);
    }
    // No case may open a message box.
    EXPECT_TRUE(shell_.boxes().empty());
}

// log_entries_seen is 1 but the log holds two entries, so the second, newer one counts as added
// outside the program and is offered in a question that names its time.
TEST_F(Session, EntriesAddedOutsideAreOfferedWithNoTheDefault) {
    Settings settings = asked();
    settings.log_entries_seen = 1;
    save(settings);
    write_food_log("3/18/2024 8:00 AM\r\nToast\r\n\r\n3/19/2024 7:45 AM\r\nEggs\r\n");
    // The single Yes answers the new-entries question.
    shell_.answer_boxes({yes});
    start_session(screen_, std::nullopt);
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text,
              startup::new_entries_question(1, timeutil::date_time_text(at(2024, 3, 19, 7, 45))));
    EXPECT_EQ(shell_.boxes()[0].owner, 7u);
    // default_button2 makes No the default, so pressing Enter declines.
    EXPECT_TRUE(shell_.boxes()[0].flags & shell::box::default_button2);
    ASSERT_EQ(screen_.done.size(), 2u);
    // The second screen entry is the results text after Yes; only its prefix is checked.
    EXPECT_EQ(screen_.done[1].rfind("put: ", 0), 0u);
    // Answering raises the seen count to the two entries now in the log, so the next start does
    // not ask again.
    EXPECT_EQ(saved().log_entries_seen, 2u);
}

// With sensor_asked false, startup_checks opens the sensor question and stops. After the answer,
// the first pass runs the reading checks and the update question; a second pass in the same run
// gives only the update question, because done_ was set.
TEST_F(Session, SensorQuestionFirstThenTheReadingChecksOncePerRun) {
    Settings settings = asked();
    settings.sensor_asked = false;
    save(settings);
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"sensor question"}));
    EXPECT_FALSE(done_) << "the reading checks wait for the answer";

    // nullopt is the Escape answer, which still marks the question as asked.
    answer_sensor_question(state(), std::nullopt);
    screen_.done.clear();
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done,
              (std::vector<std::string>{"drop notice", "sensor change?", "update mode"}));
    screen_.done.clear();
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"update mode"}));
}

TEST_F(Session, SensorQuestionOkStoresTheKindEscapeKeepsIt) {
    struct Case {
        std::optional<SensorKind> chosen;  // none: Escape or the close box
        SensorKind stored;
    };
    for (Case c : {Case{SensorKind::dexcom_g7, SensorKind::dexcom_g7},
                   Case{std::nullopt, SensorKind::libre14}}) {
        new_run();
        Settings settings = asked();
        settings.sensor_asked = false;
        settings.sensor = SensorKind::libre14;
        save(settings);
        // The current kind is set in memory as well, so the test can see answer_sensor_question
        // change it or leave it.
        sensor::set_current_kind(SensorKind::libre14);
        answer_sensor_question(state(), c.chosen);
        EXPECT_EQ(saved().sensor, c.stored);
        EXPECT_TRUE(saved().sensor_asked);
        EXPECT_EQ(sensor::current_kind(), c.stored);
    }
    EXPECT_EQ(sensor_kind_at(std::nullopt), SensorKind::libre15);
    EXPECT_EQ(sensor_kind_at(1), SensorKind::libre14);
    EXPECT_EQ(sensor_kind_at(2), SensorKind::dexcom_g7_15);
}

// The answer cannot be stored in a settings file that cannot be read; the
// question must still not come back in the same run.
TEST_F(Session, AnUnstoredSensorAnswerIsNotAskedAgainThisRun) {
    // Bytes with an embedded NUL, which the settings loader cannot read, so the answer cannot be
    // stored.
    work().write("data/settings.txt", std::string("s\0e", 3));
    answer_sensor_question(state(), SensorKind::dexcom_g7);
    startup_checks(screen_, state());
    ASSERT_FALSE(screen_.done.empty());
    // Some other step comes first, so the answer kept in memory stopped the question from
    // returning.
    EXPECT_NE(screen_.done.front(), "sensor question");
}

// The reminder stores today's day in import_reminded. A second run on the same day shows no box,
// and moving the clock one day on shows it again.
TEST_F(Session, OldReadingsReminderAtMostOnceADay) {
    save(asked());
    old_readings();
    // OK dismisses the reminder box.
    shell_.answer_boxes({ok});
    startup_checks(screen_, state());
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text.rfind("Your newest reading is from ", 0), 0u);
    EXPECT_EQ(saved().import_reminded, timeutil::day_of(at(2024, 3, 20, 9, 30)));

    new_run();  // later the same day
    startup_checks(screen_, state());
    // Still one box in total: the stored day matches today, so there is no reminder.
    EXPECT_EQ(shell_.boxes().size(), 1u);

    new_run();
    // The next day's clock; the stored day no longer matches, so the reminder is due again.
    clock_.set(platform::LocalTime{2024, 3, 21, 8, 0, 0});
    shell_.answer_boxes({ok});
    startup_checks(screen_, state());
    EXPECT_EQ(shell_.boxes().size(), 2u);
}

// The readings stop a day before the newer log entry, so the results text asks for a newer import
// and names the export file for the chosen sensor kind.
TEST_F(Session, NewEntriesWithoutReadingsAfterThemNameTheUsersExportFile) {
    struct Case {
        SensorKind kind;
        std::string_view file;
    };
    for (Case c : {Case{SensorKind::dexcom_g7, "Dexcom Clarity file"},
                   Case{SensorKind::dexcom_g7_15, "Dexcom Clarity file"},
                   Case{SensorKind::libre14, "Libre file"}}) {
        SCOPED_TRACE(sensor::kind_name(c.kind));
        new_run();
        Settings settings = asked();
        settings.sensor = c.kind;
        settings.log_entries_seen = 1;
        save(settings);
        write_readings({test::sensor(at(2024, 3, 18, 9, 0), 120)});
        write_food_log("3/18/2024 8:00 AM\r\nToast\r\n\r\n3/19/2024 7:45 AM\r\nEggs\r\n");
        shell_.answer_boxes({yes});
        start_session(screen_, std::nullopt);
        ASSERT_EQ(screen_.done.size(), 2u);
        EXPECT_NE(screen_.done[1].find("Import a newer " + std::string(c.file) +
                                       " and they will appear here."),
                  std::string::npos)
            << screen_.done[1];
    }
}

// The reminder's last sentence depends on the sensor kind stored in the settings.
TEST_F(Session, TheReminderSendsADexcomUserToTheDexcomSite) {
    Settings settings = asked();
    settings.sensor = SensorKind::dexcom_g7;
    save(settings);
    old_readings();
    shell_.answer_boxes({ok});
    startup_checks(screen_, state());
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_TRUE(shell_.boxes()[0].text.ends_with(
        "download a new file from the Dexcom Clarity website and press Import data (Alt+I)."))
        << shell_.boxes()[0].text;
}

// With an empty readings file, the on_open result becomes a message that names the export for the
// sensor kind and what on_open would have shown.
TEST_F(Session, TheOnOpenAnswerSendsADexcomUserToADexcomClarityFile) {
    struct Case {
        SensorKind kind;
        OnOpen on_open;
        std::string shown;
    };
    const Case cases[] = {
        {SensorKind::dexcom_g7, OnOpen::latest,
         "You have no saved readings yet. Import a Dexcom Clarity file to see your latest "
         "reading.\n"},
        {SensorKind::dexcom_g7_15, OnOpen::today,
         "You have no saved readings yet. Import a Dexcom Clarity file to see today's "
         "readings.\n"},
        {SensorKind::libre14, OnOpen::latest,
         "You have no saved readings yet. Import a Libre file to see your latest reading.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sensor::kind_name(c.kind));
        new_run();
        Settings settings = asked();
        settings.sensor = c.kind;
        settings.on_open = c.on_open;
        save(settings);
        write_readings({});
        start_session(screen_, std::nullopt);
        EXPECT_EQ(screen_.done,
                  (std::vector<std::string>{results_intro_line(), "put: " + c.shown}));
    }
}

// A file modified two minutes ago in the chosen folder is offered. No stores its time in
// readings_file_declined and in newest_seen_, and the old-readings reminder is skipped for this
// run.
TEST_F(Session, NoToTheNewFileStoresItsTimeAndSkipsTheReminder) {
    Settings settings = asked();
    settings.readings_folder = downloads();
    save(settings);
    old_readings();
    download("new.csv", now_seconds - 120);
    shell_.answer_boxes({no});
    startup_checks(screen_, state());
    ASSERT_EQ(shell_.boxes().size(), 1u) << "no old-readings reminder after an offer";
    EXPECT_EQ(shell_.boxes()[0].text.rfind("There's a new readings file", 0), 0u);
    // Unlike the new-entries question, this box has no default_button2 flag, so Yes is the
    // default.
    EXPECT_EQ(shell_.boxes()[0].flags & shell::box::default_button2, 0u) << "Yes is the default";
    EXPECT_EQ(saved().readings_file_declined, now_seconds - 120);
    EXPECT_EQ(newest_seen_, now_seconds - 120);
    // After the offer the checks go on as they do after any reading check.
    EXPECT_EQ(screen_.done,
              (std::vector<std::string>{"drop notice", "sensor change?", "update mode"}));
}

// Yes opens the import window and leaves waiting_ set, so the checks stop there;
// readings_file_declined stays empty.
TEST_F(Session, YesOpensImportAndTheChecksResumeAtTheUpdatePart) {
    Settings settings = asked();
    settings.readings_folder = downloads();
    save(settings);
    old_readings();
    download("new.csv", now_seconds - 120);
    shell_.answer_boxes({yes});
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"drop notice", "import new.csv"}));
    EXPECT_TRUE(waiting_);
    EXPECT_FALSE(saved().readings_file_declined);

    // The Import window's closing clears the flag and resumes.
    waiting_ = false;
    screen_.done.clear();
    // done_ was already set, so with waiting_ clear only the update part runs.
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"update mode"}));
}

// A true answer to the sensor-change question sets waiting_ and stops before the update question.
TEST_F(Session, AgreedSensorChangeWaitsForItsWindow) {
    save(asked());
    screen_.sensor_change_agreed = true;
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"drop notice", "sensor change?"}));
    EXPECT_TRUE(waiting_);
}

// A store that cannot load ends the reading checks without any box, and the update question still
// comes.
TEST_F(Session, UnreadableReadingsSkipTheReadingChecksQuietly) {
    save(asked());
    work().write("data/readings.csv", "Serial Number,Time,Glucose mg/dL,Kind\r\n\xff\r\n");
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"update mode"}));
    EXPECT_TRUE(shell_.boxes().empty());
}

// updated_from three builds below the running one shows the what's-new window once and clears
// updated_from, so the next pass shows the update question instead.
TEST_F(Session, WhatsNewOnceAfterAnUpdate) {
    std::optional<uint32_t> running = update::current_build();
    ASSERT_TRUE(running) << "the test build has a build number";
    Settings settings = asked();
    settings.updated_from = *running - 3;
    save(settings);
    startup_checks(screen_, state());
    // whats_new is called again here to build the expected label and text from the same inputs.
    std::optional<WhatsNew> news = whats_new(*running - 3, running);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->label, startup::whats_new_label(update::current_version_text(),
                                                    update::version_name_of_build(*running - 3)));
    EXPECT_EQ(screen_.done.back(), "whats new: " + news->label + " | " + news->text);
    EXPECT_FALSE(saved().updated_from);

    screen_.done.clear();
    startup_checks(screen_, state());
    EXPECT_EQ(screen_.done, (std::vector<std::string>{"update mode"}));

    // Not newer, or no build number: the update-mode question instead.
    EXPECT_FALSE(whats_new(*running, running));
    EXPECT_FALSE(whats_new(*running + 1, running));
    // Without a running build number, no what's-new is given.
    EXPECT_FALSE(whats_new(1, std::nullopt));
}

// Accepting the agreement hides its window, stores version 5 and starts the session. It offers the
// food log once with No as the default, creates an empty log on Yes, then runs the checks.
TEST_F(Session, AgreementStartsTheSessionOffersTheFoodLogOnceThenChecks) {
    Settings settings;
    settings.sensor_asked = true;
    save(settings);
    shell_.answer_boxes({yes});
    agreement_accepted(screen_, state());
    EXPECT_EQ(saved().agreed_version, 5u);
    EXPECT_TRUE(saved().log_offered);
    ASSERT_EQ(shell_.boxes().size(), 1u);
    EXPECT_EQ(shell_.boxes()[0].text, food_log_offer);
    EXPECT_TRUE(shell_.boxes()[0].flags & shell::box::default_button2);
    EXPECT_EQ(screen_.done,
              (std::vector<std::string>{"hide agreement", results_intro_line(),
                                        "put: " + std::string(food_log_created), "drop notice",
                                        "sensor change?", "update mode"}));
    EXPECT_EQ(work().read("data/log.txt"), "");
    EXPECT_TRUE(work().exists("data/log.txt"));

    // Never offered again, even when the log is gone.
    fs::remove(work().path() / "data" / "log.txt");
    new_run();
    agreement_accepted(screen_, state());
    // log_offered stays true, so the box count does not grow.
    EXPECT_EQ(shell_.boxes().size(), 1u);
}

// A settings file that is there but cannot be read is never replaced: the
// agreement is not stored (and says so), and no check writes defaults over it.
TEST_F(Session, AnUnreadableSettingsFileIsLeftByteForByte) {
    // Bytes the settings loader reports as unreadable.
    const std::string utf16(
        "\xff\xfe"
        "a\0g\0r\0",
        8);
    work().write("data/settings.txt", utf16);
    old_readings();
    work().write("data/log.txt", "3/18/2024 8:00 AM\r\nToast\r\n");
    // The loader's own message for this file, expected as the first line of the results text.
    std::string unreadable = *settings::load().unreadable;
    shell_.answer_boxes({ok, ok});
    agreement_accepted(screen_, state());
    ASSERT_GE(screen_.done.size(), 3u);
    // Entry 2 follows the agreement hiding and the intro: the loader's message, then the
    // agreement-not-saved text with settings::not_utf8_save_message as its reason.
    EXPECT_EQ(screen_.done[2],
              "put: " + unreadable + "\n" +
                  startup::agreement_not_saved(std::string(settings::not_utf8_save_message)));
    answer_sensor_question(state(), SensorKind::dexcom_g7);
    startup_checks(screen_, state());
    // Two passes and a sensor answer give every step that writes settings a chance; the file must
    // still hold the original bytes.
    startup_checks(screen_, state());
    EXPECT_EQ(work().read("data/settings.txt"), utf16);
}

}  // namespace
}  // namespace tavelin::session
