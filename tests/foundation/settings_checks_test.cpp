/*
 * Tests the checks and texts for typed settings, and the saves that change a single setting.
 * parse_target_range turns the two typed range boxes, in either unit, into mg/dL numbers, or into
 * a refusal naming the box to point at and the sentence to show. format_range_number shows a
 * stored mg/dL number in the chosen unit. The key, email and interval checks and summary_text are
 * pinned down by exact strings. SettingsChanges runs each single-field save in its own folder with
 * its own credentials and checks that the other saved settings are kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/settings.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::settings {
namespace {

// One row of the range table: the two typed texts, whether they are in mmol/L, the mg/dL numbers
// wanted back, and, for a refusal, the box the message points at and its exact wording. A want_low
// of 0 marks a refusal, which works because no accepted low number is below 40.
struct RangeCase {
    std::string low, high;
    bool mmol;
    int64_t want_low, want_high;  // 0 when refused
    RangeBox box;
    std::string message;
};

TEST(SettingsChecks, TargetRange) {
    const std::string whole =
        " number must be a whole number, such as {}, with no decimal point or words.";
    // In mg/dL, numbers are trimmed and may carry a plus sign. Low must be strictly smaller than
    // high, so 100 to 100 fails, and each end must be 40 to 400. A 20-digit number fails as not a
    // whole number instead of overflowing, a blank box asks for the number, and when both boxes
    // are bad the low box is named. In mmol/L a comma counts as the decimal point, so 3,9 and 10
    // give 70 and 180. More than one decimal place fails, and the bounds read 2.2 and 22.2.
    const RangeCase cases[] = {
        {"70", "180", false, 70, 180, RangeBox::low, ""},
        {" 40 ", "+400", false, 40, 400, RangeBox::low, ""},
        {"180", "70", false, 0, 0, RangeBox::low,
         "The target range low number must be smaller than the high number."},
        {"100", "100", false, 0, 0, RangeBox::low,
         "The target range low number must be smaller than the high number."},
        {"39", "180", false, 0, 0, RangeBox::low,
         "The target range low number must be between 40 and 400, as low and as high as Libre "
         "sensors can read."},
        {"70", "401", false, 0, 0, RangeBox::high,
         "The target range high number must be between 40 and 400, as low and as high as Libre "
         "sensors can read."},
        {"70", "70.5", false, 0, 0, RangeBox::high,
         "The target range high number must be a whole number, such as 180, with no decimal "
         "point or words."},
        {"-", "180", false, 0, 0, RangeBox::low,
         "The target range low number must be a whole number, such as 70, with no decimal point "
         "or words."},
        {"99999999999999999999", "180", false, 0, 0, RangeBox::low,
         "The target range low number must be a whole number, such as 70, with no decimal point "
         "or words."},
        {"  ", "180", false, 0, 0, RangeBox::low,
         "Please type the target range low number, such as 70."},
        {"bad", "", false, 0, 0, RangeBox::low,
         "The target range low number must be a whole number, such as 70, with no decimal point "
         "or words."},
        // mmol/L
        {"3,9", "10", true, 70, 180, RangeBox::low, ""},
        {"3.95", "10", true, 0, 0, RangeBox::low,
         "The target range low number must be a number with no more than one decimal place, such "
         "as 3.9, with no words."},
        {"2.1", "10", true, 0, 0, RangeBox::low,
         "The target range low number must be between 2.2 and 22.2, as low and as high as Libre "
         "sensors can read."},
        {"3.9", "", true, 0, 0, RangeBox::high,
         "Please type the target range high number, such as 10.0."},
        {"3.9", "ten", true, 0, 0, RangeBox::high,
         "The target range high number must be a number with no more than one decimal place, such "
         "as 10.0, with no words."},
        {"10", "3.9", true, 0, 0, RangeBox::low,
         "The target range low number must be smaller than the high number."},
    };
    for (const RangeCase& c : cases) {
        // All rows share one loop, so the trace names the row and its unit in any failure.
        SCOPED_TRACE(c.low + " / " + c.high + (c.mmol ? " mmol/L" : " mg/dL"));
        TargetRangeCheck result = parse_target_range(c.low, c.high, c.mmol);
        // A wanted low of 0 selects the refusal checks, in which range must be empty and the box
        // and message must match.
        if (c.want_low != 0) {
            ASSERT_TRUE(result.range) << result.message;
            EXPECT_EQ(result.range->low, c.want_low);
            EXPECT_EQ(result.range->high, c.want_high);
        } else {
            EXPECT_FALSE(result.range);
            EXPECT_EQ(result.box, c.box);
            EXPECT_EQ(result.message, c.message);
        }
    }
}

// Stored numbers are mg/dL. In mmol/L one decimal place is kept even when it is zero, so 180 shows
// as 10.0, while mg/dL shows the whole number.
TEST(SettingsChecks, RangeNumberShowsInTheTypedUnit) {
    EXPECT_EQ(format_range_number(70, true), "3.9");
    EXPECT_EQ(format_range_number(180, true), "10.0");
    EXPECT_EQ(format_range_number(70, false), "70");
}

// A blank or spaces-only key asks for one. A space inside, a dot or bytes above ASCII make it bad.
// Outer spaces are trimmed, and letters, digits, hyphen and underscore pass, as the last case
// shows.
TEST(SettingsChecks, UsdaKey) {
    const std::string empty =
        "Please paste your USDA key in the USDA key box, or untick \"Also look up foods in the "
        "USDA's FoodData Central\". To get a key, press \"Get a free USDA key\".";
    const std::string bad =
        "The USDA key should be only letters and numbers, exactly as in the email from the USDA, "
        "with no spaces.";
    struct Case {
        std::string typed, key, message;
    };
    for (const Case& c : {Case{"", "", empty}, Case{"   ", "", empty}, Case{"abc def", "", bad},
                          Case{"abc.def", "", bad}, Case{"abc\xC3\xA9", "", bad},
                          Case{"  aZ09-_x  ", "aZ09-_x", ""}}) {
        SCOPED_TRACE(c.typed);
        KeyCheck result = check_usda_key(c.typed);
        // A refused key has no value, so value_or gives the empty text the cases expect.
        EXPECT_EQ(result.key.value_or(""), c.key);
        EXPECT_EQ(result.message, c.message);
    }
}

// Spaces around the address are allowed and one-letter parts pass. Refused are a space or
// non-ASCII bytes inside, a doubled or second @, an empty part before or after @, a domain with no
// dot, and a domain that begins or ends with a dot.
TEST(SettingsChecks, EmailAddress) {
    for (std::string_view good : {"ana@example.org", "  a.b+c@mail.example.co.uk ", "x@a.b"}) {
        EXPECT_TRUE(looks_like_email(good)) << good;
    }
    for (std::string_view bad :
         {"", "   ", "ana @example.org", "ana@exa\xC2\xA0mple.org", "ana@@example.org",
          "a@b@example.org", "@example.org", "ana@example", "ana@.example.org", "ana@example.",
          "ana@.org", "ana@"}) {
        EXPECT_FALSE(looks_like_email(bad)) << bad;
    }
}

// 0 means the folder is looked at only when the program opens; 1 gets the singular wording and
// larger counts the plural.
TEST(SettingsChecks, IntervalTexts) {
    EXPECT_EQ(new_file::check_interval_text(0), "Only when the program opens");
    EXPECT_EQ(new_file::check_interval_text(1), "Every minute");
    EXPECT_EQ(new_file::check_interval_text(15), "Every 15 minutes");
}

// Each setting gives one "name: value." line in a fixed order, joined by line feeds with none
// after the last, so a default Settings pins down every default wording.
TEST(SettingsChecks, SummaryOfTheDefaults) {
    EXPECT_EQ(summary_text(Settings{}),
              "Time format: 12-hour.\n"
              "Glucose units: mg/dL.\n"
              "When the program opens: show buttons only.\n"
              "Updates when the program opens: don't check.\n"
              "Which updates: stable releases only.\n"
              "Backup before each import: on.\n"
              "Email for food lookup: none.\n"
              "Also look up foods in the USDA's FoodData Central: off.\n"
              "Target range: 70 to 180.\n"
              "Sensor length: 15 days (FreeStyle Libre 2 Plus or 3 Plus).\n"
              "Problem log: Errors only.\n"
              "Look for a new file in my readings folder: only when the program opens.\n"
              "Minimize to the system tray: off.\n"
              "Close to the system tray: off.\n"
              "Start with Windows, in the system tray: off.");
}

// Every setting the summary shows is moved off its default. The range is stored in mg/dL and shown
// in the chosen unit, so 72 and 180 read 4.0 and 10.0, and the email is shown trimmed.
TEST(SettingsChecks, SummaryOfChangedSettings) {
    Settings s;
    s.time_format = true;
    s.glucose_unit = true;
    s.on_open = OnOpen::latest;
    s.updates = UpdatesMode::automatic;
    s.which_updates = true;
    s.backups = false;
    s.food_email = "  ana@example.org ";
    s.usda = true;
    s.range_low = 72;
    s.range_high = 180;
    s.sensor = SensorKind::dexcom_g7;
    s.problem_log = 3;
    s.readings_check = 5;
    s.tray_minimize = true;
    s.tray_close = true;
    s.start_with_windows = true;
    EXPECT_EQ(summary_text(s),
              "Time format: 24-hour.\n"
              "Glucose units: mmol/L.\n"
              "When the program opens: read my latest reading.\n"
              "Updates when the program opens: update automatically.\n"
              "Which updates: stable releases and betas.\n"
              "Backup before each import: off.\n"
              "Email for food lookup: ana@example.org.\n"
              "Also look up foods in the USDA's FoodData Central: on.\n"
              "Target range: 4.0 to 10.0.\n"
              "Sensor length: 10 days (Dexcom G7).\n"
              "Problem log: Everything (only when asked, as it records what the windows show).\n"
              "Look for a new file in my readings folder: every 5 minutes.\n"
              "Minimize to the system tray: on.\n"
              "Close to the system tray: on.\n"
              "Start with Windows, in the system tray: on.");
    // The remaining enumeration values and log levels are checked by finding their own lines in
    // the summary, reusing s with its other changes still in place.
    struct Case {
        OnOpen on_open;
        UpdatesMode updates;
        SensorKind sensor;
        int level;
        std::string_view open_text, updates_text, sensor_text, level_text;
    };
    for (const Case& c :
         {Case{OnOpen::today, UpdatesMode::ask, SensorKind::libre14, 0, "show today's summary",
               "ask me first", "14 days (FreeStyle Libre 2 or 3)", "Off"},
          Case{OnOpen::buttons, UpdatesMode::off, SensorKind::dexcom_g7_15, 2, "show buttons only",
               "don't check", "15 days (Dexcom G7 15 Day)", "Errors and information"}}) {
        s.on_open = c.on_open;
        s.updates = c.updates;
        s.sensor = c.sensor;
        s.problem_log = c.level;
        std::string text = summary_text(s);
        EXPECT_NE(text.find("When the program opens: " + std::string(c.open_text) + ".\n"),
                  std::string::npos);
        EXPECT_NE(
            text.find("Updates when the program opens: " + std::string(c.updates_text) + ".\n"),
            std::string::npos);
        EXPECT_NE(text.find("Sensor length: " + std::string(c.sensor_text) + ".\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Problem log: " + std::string(c.level_text) + ".\n"),
                  std::string::npos);
    }
}

// ---- Single changes ----

class SettingsChanges : public ::testing::Test {
protected:
    // Both are fixture members, so each test builds its own and they end with it; no save reaches
    // another test.
    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
};

// Each single-field save keeps the settings saved before it: the record read back equals the
// earlier one plus the three changes. save_agreement sets agreed_version to 5, and
// save_report_person trims the name and birth texts.
TEST_F(SettingsChanges, EachChangeKeepsEveryOtherSetting) {
    Settings before;
    before.time_format = true;
    before.sensor = SensorKind::dexcom_g7;
    before.readings_folder = "D:\\Glucose";
    before.usda_key = "my-key";
    // Saves return an optional message that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(test::save_settings(before));

    ASSERT_FALSE(save_agreement());
    ASSERT_FALSE(save_last_import(*timeutil::make_stamp(2024, 3, 5, 19, 5)));
    ASSERT_FALSE(save_report_person(true, "  Ana Lima ", " 1 May 1970 "));

    Settings expected = before;
    expected.agreed_version = 5;
    expected.last_import = *timeutil::make_stamp(2024, 3, 5, 19, 5);
    expected.report_name = "Ana Lima";
    expected.report_birth = "1 May 1970";
    EXPECT_EQ(load().settings, expected);
}

// Turning remember_person off clears both texts even though non-empty ones are passed, and the
// name is left nowhere in the file.
TEST_F(SettingsChanges, ForgettingThePersonEmptiesBothTexts) {
    ASSERT_FALSE(save_report_person(true, "Ana", "1970"));
    ASSERT_FALSE(save_report_person(false, "Ana", "1970"));
    Settings loaded = load().settings;
    EXPECT_FALSE(loaded.remember_person);
    EXPECT_EQ(loaded.report_name, "");
    EXPECT_EQ(loaded.report_birth, "");
    EXPECT_EQ(folder_.read("data/settings.txt").find("Ana"), std::string::npos);
}

TEST_F(SettingsChanges, ChangeReturnsTheSaveSentence) {
    // With temporaries refused the change cannot be written, so it returns the save sentence
    // instead of nothing.
    test::ScopedRefusedTemporaries refused;
    std::optional<std::string> error = save_agreement();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("The settings could not be saved (", 0), 0u);
}

}  // namespace
}  // namespace tavelin::settings
