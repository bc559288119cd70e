/*
 * Tests the settings window's logic: showing and reading the target range in either unit, form
 * snapshots used to detect changes, and Save. Save checks the form in a fixed order, merges it
 * with the settings file, and keeps the Start-with-Windows Run value in step with the file. The
 * last test covers the keyboard handling of the page strip. SettingsSave runs each Save in a
 * temporary work folder with in-memory credentials, report mirrors that receive the values put in
 * force, and a fake shell that records Run-value and timer calls. Save gets the settings the
 * window opened with and the range as shown, so it can tell controls the user changed from
 * controls left as they showed.
 */
#include "bin/tavelin-window/logic/settings_form.h"

#include <gtest/gtest.h>

#include "foundation/problem_log.h"
#include "foundation/text_format.h"
#include "foundation/units.h"
#include "test_support/fake_shell.h"
#include "test_support/interrupted_writes.h"
#include "test_support/report_fixture.h"
#include "test_support/scoped_log_level.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin {
namespace {

using settings_form::Field;
using settings_form::Form;
using settings_form::Group;
using settings_form::Refusal;
using settings_form::ShownRange;

// Save appends " Nothing was saved." to this text when it refuses.
constexpr std::string_view low_first =
    "The target range low number must be smaller than the high number.";

TEST(SettingsRange, BoxesLeftAsShownKeepTheirExactValues) {
    struct Case {
        int64_t low, high;
        bool mmol;
        std::string low_text, high_text;
    } cases[] = {
        {70, 181, true, "3.9", "10.1"},
        {70, 71, true, "3.9", "3.9"},  // once refused at every Save
        {70, 180, false, "70", "180"},
    };
    for (const Case& c : cases) {
        ShownRange shown = settings_form::show_target_range(c.low, c.high, c.mmol);
        EXPECT_EQ(shown.low_text, c.low_text);
        EXPECT_EQ(shown.high_text, c.high_text);
        // Blanks around the text are ignored when comparing it with what was shown.
        for (std::string_view pad : {"", " "}) {
            settings::TargetRangeCheck read = settings_form::read_target_range(
                shown, std::string(pad) + c.low_text, c.high_text + std::string(pad));
            ASSERT_TRUE(read.range) << c.low << "-" << c.high << ": " << read.message;
            EXPECT_EQ(read.range->low, c.low);
            EXPECT_EQ(read.range->high, c.high);
        }
    }
}

// A box whose text differs from what was shown is parsed as new input in the shown unit; 5.5 and
// 10.0 mmol/L give 99 and 180 mg/dL.
TEST(SettingsRange, TypedBoxesAreParsedInTheUnitTheyWereWrittenIn) {
    ShownRange mg = settings_form::show_target_range(70, 180, false);
    ShownRange mmol = settings_form::show_target_range(70, 180, true);
    struct Case {
        const ShownRange* shown;
        std::string low, high;
        std::optional<std::pair<int64_t, int64_t>> range;
        settings::RangeBox box = settings::RangeBox::low;
        std::string message;
    } cases[] = {
        {&mg, "100", "200", std::pair<int64_t, int64_t>{100, 200}},
        {&mmol, "5.5", "10.0", std::pair<int64_t, int64_t>{99, 180}},
        // Typed over the high box: it is a new value, equal to the low one.
        {&mmol, "3.9", "3.9", std::nullopt, settings::RangeBox::low, std::string(low_first)},
        {&mg, "90", "90", std::nullopt, settings::RangeBox::low, std::string(low_first)},
        {&mg, "5.5", "180", std::nullopt, settings::RangeBox::low,
         "The target range low number must be a whole number, such as 70, with no decimal point "
         "or words."},
        {&mmol, "3.9", "", std::nullopt, settings::RangeBox::high,
         "Please type the target range high number, such as 10.0."},
        {&mg, "", "abc", std::nullopt, settings::RangeBox::low,
         "Please type the target range low number, such as 70."},
    };
    for (const Case& c : cases) {
        settings::TargetRangeCheck read = settings_form::read_target_range(*c.shown, c.low, c.high);
        if (c.range) {
            ASSERT_TRUE(read.range) << c.low << " " << c.high << ": " << read.message;
            EXPECT_EQ(read.range->low, c.range->first);
            EXPECT_EQ(read.range->high, c.range->second);
            continue;
        }
        EXPECT_FALSE(read.range) << c.low << " " << c.high;
        EXPECT_EQ(read.box, c.box) << c.low << " " << c.high;
        EXPECT_EQ(read.message, c.message);
    }
}

// A unit click converts only when both boxes read as a valid range. Untouched boxes keep their
// exact stored values, so 181 becomes 10.1 and comes back as 181, not as a number recomputed from
// 10.1.
TEST(SettingsRange, AUnitClickConvertsOnlyARangeItCanRead) {
    ShownRange mg = settings_form::show_target_range(70, 181, false);
    std::optional<ShownRange> to_mmol = settings_form::convert_range(mg, "70", "181", true);
    ASSERT_TRUE(to_mmol);
    EXPECT_EQ(to_mmol->low_text, "3.9");
    EXPECT_EQ(to_mmol->high_text, "10.1");
    EXPECT_TRUE(to_mmol->mmol);
    // And back without a unit's rounding creeping in.
    std::optional<ShownRange> back = settings_form::convert_range(*to_mmol, "3.9", "10.1", false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->low_text, "70");
    EXPECT_EQ(back->high_text, "181");

    // Shown as 3.9 and 3.9, the untouched boxes still mean 70 and 71, so the range is valid and
    // can be converted.
    ShownRange narrow = settings_form::show_target_range(70, 71, true);
    std::optional<ShownRange> widened = settings_form::convert_range(narrow, "3.9", "3.9", false);
    ASSERT_TRUE(widened) << "70 to 71 shown as 3.9 and 3.9 can switch units";
    EXPECT_EQ(widened->high_text, "71");

    // Unreadable text, low above high, or a click on the unit already shown each give nullopt.
    EXPECT_FALSE(settings_form::convert_range(mg, "70", "lots", true));
    EXPECT_FALSE(settings_form::convert_range(mg, "190", "181", true));
    EXPECT_FALSE(settings_form::convert_range(mg, "70", "181", false)) << "the same unit";
}

// The snapshot is one space-separated string of every control's value. Blanks around the range
// texts are trimmed, so padding a box alone is no change.
TEST(SettingsForm, SnapshotSeesEveryControlAndNoBlanksAroundTexts) {
    Settings values;
    Form form = settings_form::form_from(values);
    EXPECT_EQ(form.radio(Group::updates), 2U) << "never answered shows Don't check";
    EXPECT_EQ(form.folder, settings_form::no_folder_text);
    std::string kept = settings_form::snapshot(form);
    // The three spaces before 70 hold two empty text fields.
    EXPECT_EQ(kept, std::string("0 0 0 0 0 2 0 1 1 0 0 0 0   70 180 ") +
                        std::string(settings_form::no_folder_text));

    Form padded = form;
    padded.low = " 70 ";
    EXPECT_EQ(settings_form::snapshot(padded), kept);
    Form none = form;
    // A group with no button checked is recorded differently from a checked one; the sensor
    // group's entry becomes 3.
    none.radio(Group::sensor).reset();
    EXPECT_NE(settings_form::snapshot(none), kept);
    EXPECT_EQ(settings_form::snapshot(none).substr(0, 8), "0 0 0 3 ") << "the last button's index";
    // Each lambda changes one control; unlike the range boxes, a trailing blank on the folder text
    // counts as a change.
    for (auto change : std::initializer_list<void (*)(Form&)>{
             [](Form& f) { f.tray_close = true; }, [](Form& f) { f.key = "abc"; },
             [](Form& f) { f.folder += " "; }, [](Form& f) { f.radio(Group::folder_check) = 4; }}) {
        Form changed = form;
        change(changed);
        EXPECT_NE(settings_form::snapshot(changed), kept);
    }
}

// The Run value the fake shell holds while Start with Windows is on, built from the program path
// that save() passes.
constexpr std::string_view run_command = "\"C:\\Tavelin\\tavelin.exe\" --tray";

// A data folder with the fakes every Save touches.
class SettingsSave : public ::testing::Test {
protected:
    // Save in a window that `opened` filled.
    std::variant<settings_form::Saved, Refusal> save(const Form& form, const Settings& opened) {
        // The range is shown in the unit the window opened with, so Save can tell untouched boxes
        // from typed ones.
        ShownRange shown = settings_form::show_target_range(opened.range_low, opened.range_high,
                                                            opened.glucose_unit);
        return settings_form::save(form, shown, opened, std::string("C:\\Tavelin\\tavelin.exe"),
                                   77);
    }
    std::variant<settings_form::Saved, Refusal> save(const Form& form) {
        return save(form, loaded_);
    }
    Form form() const { return settings_form::form_from(loaded_); }
    // Counts only the fake shell's set and remove calls for the Run value; timer and other calls
    // are left out.
    size_t run_value_calls() const {
        size_t count = 0;
        for (const auto& call : shell_.calls()) {
            if (call.what == "set_run_value" || call.what == "remove_run_value") ++count;
        }
        return count;
    }
    bool run_value_touched() const { return run_value_calls() > 0; }

    test::ScopedWorkFolder folder_;
    test::ScopedReportMirrors mirrors_;  // Save puts its values in force
    test::ScopedMemoryCredentials credentials_;
    // Only errors reach the problem log during these tests.
    test::ScopedLogLevel level_{problem_log::level_errors};
    test::FakeShell shell_;
    // Default settings, unless a test loads them from the file first.
    Settings loaded_;
};

// Each case fills the e-mail, lookup tick, key and range boxes so that it stops at a different
// check: e-mail, then key, then low, then high. Each refusal names the field whose page is shown.
// No case writes the settings file or touches the Run value.
TEST_F(SettingsSave, ChecksStopInOrderOnTheirPageAndControl) {
    struct Case {
        std::string email;
        bool usda;
        std::string key, low, high;
        Field field;
        settings_form::Page page;
        std::string message;
    } cases[] = {
        {"no at sign", true, "", "", "", Field::email, settings_form::Page::food_lookup,
         settings_form::email_message()},
        {"", true, "", "", "", Field::key, settings_form::Page::food_lookup,
         "Please paste your USDA key in the USDA key box, or untick \"Also look up foods in the "
         "USDA's FoodData Central\". To get a key, press \"Get a free USDA key\". Nothing was "
         "saved."},
        {"a@b.org", true, "ab c", "", "", Field::key, settings_form::Page::food_lookup,
         "The USDA key should be only letters and numbers, exactly as in the email from the USDA, "
         "with no spaces. Nothing was saved."},
        {"", false, "ab c", "", "9", Field::low, settings_form::Page::readings,
         "Please type the target range low number, such as 70. Nothing was saved."},
        {"", true, "Key_1", "70", "9", Field::high, settings_form::Page::readings,
         "The target range high number must be between 40 and 400, as low and as high as Libre "
         "sensors can read. Nothing was saved."},
        {"", false, "", "120", "120", Field::low, settings_form::Page::readings,
         std::string(low_first) + " Nothing was saved."},
    };
    for (const Case& c : cases) {
        Form typed = form();
        typed.email = c.email;
        typed.usda = c.usda;
        typed.key = c.key;
        typed.low = c.low;
        typed.high = c.high;
        auto result = save(typed);
        ASSERT_TRUE(std::holds_alternative<Refusal>(result)) << c.message;
        const Refusal& refused = std::get<Refusal>(result);
        EXPECT_EQ(refused.message, c.message);
        EXPECT_EQ(refused.field, c.field) << c.message;
        EXPECT_EQ(settings_form::page_of(c.field), c.page);
    }
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
    EXPECT_FALSE(run_value_touched());
    // email_message ends with an example address and the same closing sentence as the other
    // refusals.
    EXPECT_NE(settings_form::email_message().find("like name@example.com. Nothing was saved."),
              std::string::npos);
}

// The file holds many settings the form has no control for; after a Save that changes only form
// controls, every other value must be exactly as loaded.
TEST_F(SettingsSave, TheMergeKeepsEverySettingTheFormDoesNotShow) {
    folder_.write("data/settings.txt",
                  "agreed_version=5\nlast_import=2026-10-23 19:52\n"
                  "report_name=Ana Lima\nlog_offered=yes\nsensor_asked=yes\n"
                  "log_date_order=day_month\nlog_entries_seen=12\nskip_beta=44\n"
                  "updated_from=42\nsensor_start=2026-10-20 08:00\nsensor_ready=2026-10-20 "
                  "09:00\nsensor_warned=2\nsensor_end_asked=yes\nimport_reminded=2026-10-22 "
                  "00:00\nreadings_file_declined=1760000000\ntray_note=off\nupdates=ask\n"
                  "range_low=80\nrange_high=160\n");
    settings::LoadResult before = settings::load();
    ASSERT_FALSE(before.unreadable);
    ASSERT_TRUE(before.messages.empty()) << before.messages[0];
    loaded_ = before.settings;
    Form typed = form();
    // folder_check index 3 is stored as readings_check 15, and updates index 0 as automatic.
    typed.radio(Group::time_format) = 1;
    typed.radio(Group::folder_check) = 3;
    typed.radio(Group::updates) = 0;
    // Blanks around the e-mail are trimmed before it is stored.
    typed.email = " me@example.com ";
    typed.backups = false;
    typed.start_with_windows = true;
    auto result = save(typed);
    ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(result))
        << std::get<Refusal>(result).message;
    Settings after = settings::load().settings;
    EXPECT_TRUE(after.time_format);
    EXPECT_EQ(after.readings_check, 15U);
    EXPECT_EQ(after.updates, UpdatesMode::automatic);
    EXPECT_EQ(after.food_email, "me@example.com");
    EXPECT_FALSE(after.backups);
    // The range boxes were left as shown, so the file's 80 and 160 come back.
    EXPECT_EQ(after.range_low, 80);
    EXPECT_EQ(after.range_high, 160);
    // Everything else exactly as it was loaded.
    Settings expected = before.settings;
    expected.time_format = after.time_format;
    expected.readings_check = after.readings_check;
    expected.updates = after.updates;
    expected.food_email = after.food_email;
    expected.backups = after.backups;
    expected.start_with_windows = after.start_with_windows;
    EXPECT_EQ(after, expected);
    ASSERT_FALSE(shell_.calls().empty());
    // Turning start_with_windows on sets the Run value first, to the quoted program path followed
    // by --tray.
    EXPECT_EQ(shell_.calls()[0].what, "set_run_value");
    EXPECT_EQ(shell_.calls()[0].detail, "\"C:\\Tavelin\\tavelin.exe\" --tray");
    // The last shell call restarts the folder timer.
    EXPECT_EQ(shell_.calls().back().what, "set_timer") << "the folder timer restarted";
    const auto& saved = std::get<settings_form::Saved>(result);
    EXPECT_EQ(saved.results_text.substr(0, 16), "Settings saved.\n");
    EXPECT_NE(saved.results_text.find("\nThe time format, glucose units and target range are used "
                                      "from now on. The opening setting is used the next time the "
                                      "program opens."),
              std::string::npos);
}

// An unanswered update mode shows "Don't check", and Save stores that while
// nobody has answered; a button picked stores its own mode.
TEST_F(SettingsSave, AnUnansweredUpdateModeIsSavedAsTheDontCheckShown) {
    struct Case {
        std::string file;
        std::optional<size_t> picked;
        UpdatesMode saved;
    } cases[] = {
        {"", std::nullopt, UpdatesMode::off},  // shown as "Don't check", nobody answered since
        {"", 1, UpdatesMode::ask},
        {"updates=automatic\r\n", 2, UpdatesMode::off},  // "Don't check"
    };
    for (const Case& c : cases) {
        folder_.write("data/settings.txt", c.file);
        loaded_ = settings::load().settings;
        Form typed = form();
        typed.radio(Group::time_format) = 1;
        if (c.picked) typed.radio(Group::updates) = *c.picked;
        ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(save(typed))) << c.file;
        EXPECT_EQ(settings::load().settings.updates, c.saved) << c.file;
    }
    // No case changes the switch, so the Run value is neither set nor removed.
    EXPECT_FALSE(run_value_touched()) << "the switch was left alone";
}

// Another copy changes the setting of one control while this window is
// open, and this window saves a change to another control. A control left
// alone is no change, however it shows its setting: an unanswered update
// mode shows "Don't check" (stored only while nobody answers it), a key
// kept with blanks shows them.
TEST_F(SettingsSave, EveryControlLeftAloneKeepsWhatAnotherCopySaved) {
    // The change this window usually saves is the 24-hour clock; the time-format case uses the
    // tray-close box instead, because there the other copy changes the clock.
    const auto clock_here = [](Form& form, Settings& expected) {
        form.radio(Group::time_format) = 1;
        expected.time_format = true;
    };
    // Each case changes one control in the file through change_one after the form was filled, then
    // saves another change from this window. The saved file must equal the other copy's settings
    // plus this window's change.
    struct Case {
        const char* control;
        void (*elsewhere)(Settings&);
        void (*here)(Form&, Settings&);
    } cases[] = {
        {"time format", [](Settings& s) { s.time_format = true; },
         [](Form& form, Settings& expected) {
             form.tray_close = true;
             expected.tray_close = true;
         }},
        {"glucose units", [](Settings& s) { s.glucose_unit = false; }, clock_here},
        {"when the program opens", [](Settings& s) { s.on_open = OnOpen::today; }, clock_here},
        {"sensor length", [](Settings& s) { s.sensor = SensorKind::libre14; }, clock_here},
        {"folder check", [](Settings& s) { s.readings_check = 5; }, clock_here},
        {"updates", [](Settings& s) { s.updates = UpdatesMode::automatic; }, clock_here},
        {"which updates", [](Settings& s) { s.which_updates = true; }, clock_here},
        {"problem log", [](Settings& s) { s.problem_log = 3; }, clock_here},
        {"backups", [](Settings& s) { s.backups = true; }, clock_here},
        {"minimize to the tray", [](Settings& s) { s.tray_minimize = false; }, clock_here},
        {"close to the tray", [](Settings& s) { s.tray_close = true; }, clock_here},
        {"start with Windows", [](Settings& s) { s.start_with_windows = true; }, clock_here},
        {"USDA lookup", [](Settings& s) { s.usda = false; }, clock_here},
        {"e-mail", [](Settings& s) { s.food_email = "theirs@example.org"; }, clock_here},
        {"key", [](Settings& s) { s.usda_key = "their-key"; }, clock_here},
        {"low", [](Settings& s) { s.range_low = 90; }, clock_here},
        {"high", [](Settings& s) { s.range_high = 200; }, clock_here},
        {"folder", [](Settings& s) { s.readings_folder = "D:\\Glucose"; }, clock_here},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        folder_.write("data/settings.txt",
                      "on_open=latest\r\nbackups=off\r\nusda=on\r\nrange_low=70\r\n"
                      "range_high=181\r\nglucose_unit=mmol/L\r\nsensor=dexcom_g7\r\n"
                      "problem_log=information\r\nreadings_check=15\r\ntray_minimize=on\r\n");
        // A key stored with blanks around it; the form shows it with them, and Save must not treat
        // that as a change.
        ASSERT_FALSE(platform::credential_write(settings::credential_target,
                                                settings::credential_user, " old-key "));
        loaded_ = settings::load().settings;
        Form typed = form();
        // change_one reads, edits and writes the file as another running copy would, and a false
        // result means it succeeded.
        ASSERT_FALSE(settings::change_one(c.elsewhere));
        Settings expected = settings::load().settings;
        // Unanswered still, the update mode is stored as the "Don't check" shown.
        if (expected.updates == UpdatesMode::unset) expected.updates = UpdatesMode::off;
        c.here(typed, expected);
        auto result = save(typed);
        ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(result))
            << std::get<Refusal>(result).message;
        const Settings after = settings::load().settings;
        // Comparing file_text compares every stored line; the key lives in the credential store,
        // so it is compared on its own.
        EXPECT_EQ(settings::file_text(after), settings::file_text(expected));
        EXPECT_EQ(after.usda_key, expected.usda_key);
        // Saved.settings is what Save put in force, and it must equal the file.
        EXPECT_EQ(std::get<settings_form::Saved>(result).settings, after);
    }
    EXPECT_FALSE(run_value_touched());
}

// Two windows open on the same settings, and the one Run value the copies
// share: the other window turns the switch off (or on) and saves, then this
// one saves a clock change only.
TEST_F(SettingsSave, TheRunValueIsTouchedOnlyForASwitchChangedInThisWindow) {
    // In each direction the other window flips the switch and saves first, then this window,
    // opened on the same old settings, saves only a clock change. The other window's switch must
    // survive, with exactly one Run-value call per loop.
    for (bool turned_on : {false, true}) {
        SCOPED_TRACE(turned_on ? "turned on elsewhere" : "turned off elsewhere");
        folder_.write("data/settings.txt", turned_on ? "" : "start_with_windows=on\r\n");
        // The fake Run value starts out agreeing with the file.
        shell_.run_value = turned_on ? std::nullopt : std::optional<std::string>(run_command);
        const size_t calls_before = run_value_calls();
        const Settings opened = settings::load().settings;
        Form theirs = settings_form::form_from(opened);
        theirs.start_with_windows = turned_on;
        ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(save(theirs, opened)));
        Form mine = settings_form::form_from(opened);
        mine.radio(Group::time_format) = 1;
        ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(save(mine, opened)));
        const Settings after = settings::load().settings;
        EXPECT_TRUE(after.time_format);
        EXPECT_EQ(after.start_with_windows, turned_on);
        EXPECT_EQ(shell_.run_value.has_value(), turned_on) << "the file and the Run value agree";
        EXPECT_EQ(run_value_calls(), calls_before + 1) << "only the window that switched";
    }
}

// The Run value follows the file: a save that is refused leaves both as
// they were.
TEST_F(SettingsSave, ARefusedSaveLeavesTheRunValueAsTheFileSays) {
    struct Case {
        const char* what;
        bool on_before;
        bool held;  // by another copy for the whole wait; else the file cannot be written
    } cases[] = {
        {"turned on, not written", false, false},
        {"turned off, not written", true, false},
        {"turned on, held elsewhere", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = c.on_before ? "start_with_windows=on\r\n" : "";
        folder_.write("data/settings.txt", file);
        const std::optional<std::string> run_before =
            c.on_before ? std::optional<std::string>(run_command) : std::nullopt;
        shell_.run_value = run_before;
        loaded_ = settings::load().settings;
        Form typed = form();
        typed.start_with_windows = !c.on_before;
        std::variant<settings_form::Saved, Refusal> result;
        if (c.held) {
            // Another copy holds the lock for the whole wait, so Save gives up and refuses.
            test::ScopedHeldElsewhere held(true);
            ASSERT_TRUE(held.taken());
            result = save(typed);
        } else {
            // Temporary files cannot be created, so the new settings file is never written.
            test::ScopedRefusedTemporaries refused;
            result = save(typed);
        }
        ASSERT_TRUE(std::holds_alternative<Refusal>(result));
        const Refusal& refused = std::get<Refusal>(result);
        EXPECT_TRUE(refused.message.ends_with(" Your choices are still on the screen."))
            << refused.message;
        // No field: the refusal is about the file, so the focus stays where it is.
        EXPECT_FALSE(refused.field);
        EXPECT_EQ(folder_.read("data/settings.txt"), file);
        // Any Run value set before the write failed has been put back.
        EXPECT_EQ(shell_.run_value, run_before);
    }
}

// Two windows tick "Start with Windows". This one's write fails (a full
// disk), and the other saves the moment this one writes its failure to the
// problem log: the Run value was put back before that, so the other's stays
// and agrees with the file.
TEST_F(SettingsSave, ARunValuePutBackNeverUndoesAnotherCopysSave) {
    // The write hook fails the first temporary settings file with a full-disk error. When the
    // failing Save then writes to the problem log, a second Save with the same choices runs inside
    // that write. Its success must leave the Run value set, which holds only if the first Save
    // restored its Run value before logging.
    loaded_ = settings::load().settings;
    Form mine = form();
    mine.start_with_windows = true;
    const Form theirs = mine;
    bool failed = false;
    bool other_saved = false;
    std::optional<std::variant<settings_form::Saved, Refusal>> their_result;
    platform::overrides().write_file = [&](const std::filesystem::path& path,
                                           std::string_view bytes, platform::WriteMode mode,
                                           bool flush) -> std::optional<platform::OsError> {
        const std::string name = platform::path_to_utf8(path.filename());
        // Temporary settings files are named settings.txt., then more text, then .new; only the
        // first such write fails.
        if (!failed && name.starts_with("settings.txt.") && name.ends_with(".new")) {
            failed = true;
            return platform::make_os_error(test::disk_full);
        }
        // The first problem-log write after the failure is the moment the other copy saves, once.
        if (failed && !other_saved && name == "problem log.txt") {
            other_saved = true;
            their_result = save(theirs);
        }
        // Every other write goes to the real file system.
        return platform::native::write_file(path, bytes, mode, flush);
    };
    const auto result = save(mine);
    // The hook is cleared before the checks, so it cannot affect later writes.
    platform::overrides().write_file = nullptr;
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    ASSERT_TRUE(other_saved);
    ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(*their_result));
    EXPECT_TRUE(settings::load().settings.start_with_windows);
    EXPECT_EQ(shell_.run_value, std::optional<std::string>(run_command))
        << "the file says start with Windows, and so does the Run value";
}

// An unticked lookup box skips the key check, so the key is stored trimmed even with characters a
// ticked box refuses. Ticking the box makes the same form refuse.
TEST_F(SettingsSave, AnUntickedUsdaBoxKeepsTheKeyUnchecked) {
    Form typed = form();
    typed.usda = false;
    typed.key = "  not a key!  ";
    ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(save(typed)));
    Settings after = settings::load().settings;
    EXPECT_FALSE(after.usda);
    EXPECT_EQ(after.usda_key, "not a key!");
    // The key is also kept in the credential store, which load_usda_key reads.
    EXPECT_EQ(settings::load_usda_key(), "not a key!");
    typed.usda = true;
    EXPECT_TRUE(std::holds_alternative<Refusal>(save(typed)));
}

// The loader cannot read these bytes. Save must refuse without writing the file, setting the Run
// value or restarting the timer, even though the switch was turned on.
TEST_F(SettingsSave, AnUnreadableFileIsLeftByteForByte) {
    const std::string utf16("\xFF\xFEt\0i\0m\0e\0", 10);
    folder_.write("data/settings.txt", utf16);
    Form typed = form();
    typed.radio(Group::time_format) = 1;
    typed.start_with_windows = true;
    auto result = save(typed);
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    const Refusal& refused = std::get<Refusal>(result);
    EXPECT_EQ(refused.message, text::format("{} Your choices are still on the screen.",
                                            settings::not_utf8_save_message));
    EXPECT_FALSE(refused.field) << "the focus stays";
    EXPECT_EQ(folder_.read("data/settings.txt"), utf16);
    EXPECT_TRUE(shell_.calls().empty()) << "no Run value, no timer";
}

// A Run-value error from the fake shell makes Save refuse on the start_with_windows field, with
// the error code in the text, before any settings file exists.
TEST_F(SettingsSave, ARunValueWindowsRefusesStopsBeforeTheFile) {
    shell_.run_value_error = "5";
    Form typed = form();
    typed.start_with_windows = true;
    auto result = save(typed);
    ASSERT_TRUE(std::holds_alternative<Refusal>(result));
    EXPECT_EQ(std::get<Refusal>(result).field, Field::start_with_windows);
    EXPECT_EQ(settings_form::page_of(Field::start_with_windows), settings_form::Page::general);
    EXPECT_EQ(std::get<Refusal>(result).message,
              "Windows wouldn't let the program start with it (error 5). Nothing was saved.");
    EXPECT_FALSE(folder_.exists("data/settings.txt"));
}

// The units switch to mmol/L while 80 is typed into the low box. The box is still read in mg/dL as
// shown when the window opened, and the new unit is in force right after Save.
TEST_F(SettingsSave, NewValuesAreInForceAfterASave) {
    Form typed = form();
    typed.radio(Group::glucose_units) = 1;
    typed.low = "80";  // still read in the unit the boxes were written in
    ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(save(typed)));
    EXPECT_TRUE(units::is_mmol());
    EXPECT_EQ(settings::load().settings.range_low, 80);
}

// Another copy saves while the window is open: what the user did not
// change here stays as that copy saved it, and is what comes in force.
TEST_F(SettingsSave, ASettingAnotherCopySavedWhileTheWindowWasOpenStays) {
    loaded_ = settings::load().settings;
    Form typed = form();
    // The other copy changes the clock and the low number after the form was filled; this window
    // changes only the units.
    ASSERT_FALSE(settings::change_one([](Settings& s) {
        s.time_format = true;
        s.range_low = 90;
    }));
    typed.radio(Group::glucose_units) = 1;
    auto result = save(typed);
    ASSERT_TRUE(std::holds_alternative<settings_form::Saved>(result))
        << std::get<Refusal>(result).message;
    const Settings after = settings::load().settings;
    EXPECT_TRUE(after.glucose_unit);
    EXPECT_TRUE(after.time_format);
    EXPECT_EQ(after.range_low, 90);
    EXPECT_EQ(std::get<settings_form::Saved>(result).settings, after);
    // Both the file and the values in force carry the other copy's clock and low number.
    EXPECT_TRUE(timeutil::is_24_hour());
    EXPECT_EQ(units::target_range().low, 90);
}

TEST(SettingsPages, ButtonsTexts) {
    // problem_log_path joins the given folder with data\problem log.txt, or gives the relative
    // path when there is no folder.
    EXPECT_EQ(settings_form::problem_log_path(std::string("C:\\Tavelin")),
              "C:\\Tavelin\\data\\problem log.txt");
    EXPECT_EQ(settings_form::problem_log_path(std::nullopt), "data\\problem log.txt");
    std::string_view page = settings_form::usda_signup_page();
    EXPECT_EQ(page.substr(0, 8), "https://");
    ASSERT_GE(page.size(), 16U);
    EXPECT_EQ(page.substr(page.size() - 16), "/api-key-signup/");
}

// ---- The tab keyboard ----

using settings_form::Focus;
using settings_form::Key;
using settings_form::KeyMessage;
using settings_form::PageControl;
using settings_form::TabMove;

// The last flag is the tab stop, as button() shows; only group_box sets the first flag after the
// text.
PageControl group_box(std::string text) {
    return {"Button", std::move(text), true, true, true, false};
}
PageControl button(std::string text, bool tab_stop = true) {
    return {"Button", std::move(text), false, true, true, tab_stop};
}
PageControl label(std::string text) {
    return {"Static", std::move(text), false, true, true, false};
}
PageControl edit() {
    return {"Edit", "", false, true, true, true};
}
PageControl hidden(PageControl control) {
    control.visible = false;
    return control;
}

// Pages shaped like the window's, small.
settings_form::Pages fake_pages() {
    settings_form::Pages pages;
    // The buttons after a group box stand for its radios: the one without a tab stop is unchecked
    // and the one with it is checked.
    pages[0] = {group_box("&Time format"), button("12-hour", false), button("24-hour"),
                button("Minimize to the system tray")};
    pages[1] = {group_box("Se&nsor length"),
                button("15 days", false),
                button("14 days"),
                label("Target range lo&w number:"),
                edit(),
                button("&Pick a folder..."),
                button("Don't look in an&y folder")};
    // The last three controls on this page are hidden, so they are neither tab stops nor
    // access-key targets.
    pages[2] = {label("&Email address for food lookup:"),
                edit(),
                button("Also look up foods in the USDA's Foo&dData Central"),
                hidden(button("Get a &free USDA key")),
                hidden(label("USDA &key:")),
                hidden(edit())};
    pages[3] = {group_box("&Updates when the program opens"), button("Don't check")};
    // "&&" is a literal ampersand, so the label's access key is z, which leads to the button after
    // it.
    pages[4] = {button("Make a &backup before each import"), label("Nothing && &zero"),
                button("Read the &agreement")};
    return pages;
}

// tabs_key decides what a key does in the tabbed window. Ctrl+Tab and Ctrl+Shift+Tab change page
// with wrap-around; Tab and Shift+Tab move between the strip, a page's first tab stop and Cancel;
// Alt+letter finds an access key on another page. A group's key picks its checked button, and a
// label's key focuses the control after it without a press.
TEST(SettingsTabs, KeysOverAListOfControls) {
    settings_form::Pages pages = fake_pages();
    Focus strip{Focus::Where::strip};
    Focus cancel{Focus::Where::cancel};
    Focus other{};
    auto on_page = [](size_t index) { return Focus{Focus::Where::page_control, index}; };
    Key tab{KeyMessage::key_down, settings_form::vk_tab};
    Key shift_tab{KeyMessage::key_down, settings_form::vk_tab, false, true};
    Key ctrl_tab{KeyMessage::key_down, settings_form::vk_tab, true};
    Key ctrl_shift_tab{KeyMessage::key_down, settings_form::vk_tab, true, true};
    // Alt+letter arrives as a system_char message carrying the character itself; its case does not
    // matter.
    auto alt = [](char c) { return Key{KeyMessage::system_char, static_cast<unsigned>(c)}; };
    struct Case {
        std::string what;
        size_t page;
        Focus focus;
        Key key;
        std::optional<TabMove> move;
    } cases[] = {
        {"Ctrl+Tab wraps forward", 4, other, ctrl_tab, TabMove{0, std::nullopt}},
        {"Ctrl+Shift+Tab wraps back", 0, on_page(2), ctrl_shift_tab, TabMove{4, std::nullopt}},
        {"Ctrl+Tab from the strip", 1, strip, ctrl_tab, TabMove{2, std::nullopt}},
        {"Tab on Cancel", 3, cancel, tab, TabMove{}},
        {"Tab on the strip: the first stop, not the unchecked radio", 0, strip, tab,
         TabMove{std::nullopt, 2}},
        {"Tab on the strip: hidden controls are no stop", 2, strip, tab, TabMove{std::nullopt, 1}},
        {"Shift+Tab on the first stop", 0, on_page(2), shift_tab, TabMove{}},
        {"Shift+Tab further in", 0, on_page(3), shift_tab, std::nullopt},
        {"Tab inside a page", 0, on_page(2), tab, std::nullopt},
        {"Shift+Tab on Cancel", 0, cancel, shift_tab, std::nullopt},
        {"Alt+P presses the button", 0, other, alt('p'), TabMove{1, 5, true}},
        {"Alt+capital P too", 0, other, alt('P'), TabMove{1, 5, true}},
        {"Alt+N: the group's checked button, chosen", 0, other, alt('n'), TabMove{1, 2, true}},
        {"Alt+W: the label's box, no click", 0, other, alt('w'), TabMove{1, 4, false}},
        {"Alt+K finds the hidden key label nothing", 0, other, alt('k'), std::nullopt},
        {"Alt+F: the hidden button neither", 3, other, alt('f'), std::nullopt},
        {"the current page is the dialog manager's", 1, other, alt('p'), std::nullopt},
        {"Alt+U: the group's one button", 0, other, alt('u'), TabMove{3, 1, true}},
        {"\"&&\" is no access key", 0, other, alt('z'), TabMove{4, 2, true}},
        {"no such key", 0, other, alt('q'), std::nullopt},
        {"Alt+E: a label's edit", 4, other, alt('e'), TabMove{2, 1, false}},
        {"a plain key", 0, strip, Key{KeyMessage::key_down, 'A'}, std::nullopt},
        {"any other message", 0, strip, Key{KeyMessage::other, settings_form::vk_tab},
         std::nullopt},
    };
    // A TabMove holds an optional page, an optional control index and whether to press that
    // control; nullopt means tabs_key makes no move.
    for (const Case& c : cases) {
        EXPECT_EQ(settings_form::tabs_key(pages, c.page, c.focus, c.key), c.move) << c.what;
    }
    // With the group's only button no longer a tab stop, Alt+U has nothing to focus and gives
    // nullopt.
    pages[3][1].tab_stop = false;
    EXPECT_EQ(settings_form::tabs_key(pages, 0, other, alt('u')), std::nullopt)
        << "a group box with nothing to focus after it";
    // A disabled button's access key is ignored.
    pages[1][5].enabled = false;
    EXPECT_EQ(settings_form::tabs_key(pages, 0, other, alt('p')), std::nullopt) << "disabled";
}

}  // namespace
}  // namespace tavelin
