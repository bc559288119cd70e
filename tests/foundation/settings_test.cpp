/*
 * Tests how Settings is saved to settings.txt as key=value lines with CR LF ends and read back by
 * load, with one message per bad line and defaults for whatever is missing or refused. The USDA
 * key never goes in the file; it is kept in the credential store, and a usda_key line found in the
 * file is moved there at load. Unreadable and non-UTF-8 files are never overwritten, and secret
 * values never reach the problem log. save_changes and carry_changes merge this copy's changes
 * into what another copy saved meanwhile. SettingsFile gives each test its own folder and
 * credentials, and resets the credential refusal and the log level afterwards.
 */
#include "foundation/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/member_count.h"
#include "foundation/problem_log.h"
#include "test_support/interrupted_writes.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/test_text.h"

namespace tavelin::settings {
namespace {

// Relative to the test's own work folder, as folder_ reads and writes it.
constexpr std::string_view settings_file = "data/settings.txt";

// What a default Settings writes, byte for byte: a comment line, then only some of the fields,
// each ending in CR LF. Other fields, such as last_import, glucose_unit and usda, are left out at
// their defaults.
constexpr std::string_view default_text =
    "# Tavelin settings. Change them with the Settings button.\r\n"
    "time_format=12\r\n"
    "on_open=buttons\r\n"
    "backups=on\r\n"
    "agreed_version=0\r\n"
    "remember_person=on\r\n"
    "which_updates=stable\r\n"
    "range_low=70\r\n"
    "range_high=180\r\n"
    "sensor=libre15\r\n"
    "problem_log=errors\r\n";

// The result of make_stamp is dereferenced here without a check, so tests pass only real dates and
// times.
MinuteStamp stamp(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    return *timeutil::make_stamp(year, month, day, hour, minute);
}

// Every field away from its default; a field added to Settings goes here
// too, and into this count.
static_assert(member_count<Settings>() == 38);
// Values sit at edges: the largest 64-bit and 32-bit unsigned numbers, range ends 40 and 400, a
// leap day, a stamp one minute before 1970, a negative declined time, and bytes above ASCII in the
// folder name. The round trip therefore tests each field at its limits.
Settings everything_set() {
    Settings s;
    s.time_format = true;
    s.on_open = OnOpen::today;
    s.backups = false;
    s.agreed_version = 5;
    s.last_import = stamp(2024, 3, 5, 19, 5);
    s.remember_person = true;
    s.report_name = "Ana Lima";
    s.report_birth = "1 May 1970";
    s.food_email = "ana@example.org";
    s.usda = true;
    s.log_offered = true;
    s.sensor_asked = true;
    s.log_date_order = LogDateOrder::day_month;
    s.log_entries_seen = 18446744073709551615ull;
    s.updates = UpdatesMode::ask;
    s.skip_beta = 4294967295u;
    s.updated_from = 41;
    s.which_updates = true;
    s.range_low = 40;
    s.range_high = 400;
    s.glucose_unit = true;
    s.sensor = SensorKind::dexcom_g7_15;
    s.problem_log = 3;
    s.sensor_start = stamp(2024, 2, 29, 8, 0);
    s.sensor_ready = stamp(2024, 2, 29, 9, 0);
    s.sensor_warned = 2;
    s.sensor_end_asked = true;
    s.sensor_readings_asked = true;
    s.sensor_gap_asked = stamp(1969, 12, 31, 23, 59);
    s.import_reminded = timeutil::day_of(stamp(2024, 3, 4, 0, 0));
    s.readings_folder = "C:\\Users\\Ana\\Downloads\\Glucose \xC3\xA9";
    s.readings_file_declined = -86400;
    s.readings_check = 30;
    s.tray_minimize = true;
    s.tray_close = true;
    s.start_with_windows = true;
    s.tray_note = true;
    s.usda_key = "KEY-abc_123";
    return s;
}

class SettingsFile : public ::testing::Test {
protected:
    // Tests set a credential refusal code and raise the problem log level. The destructor takes
    // the refusal away and sets the log back to errors level with empty texts, so the next test
    // does not inherit them.
    ~SettingsFile() override {
        platform::overrides().credential_refusal.reset();
        problem_log::apply_settings(problem_log::level_errors, "", "");
    }

    // Both go through folder_, so the path stays inside this test's folder.
    void write_file(std::string_view text) { folder_.write(settings_file, text); }
    std::string file() const { return folder_.read(settings_file); }

    test::ScopedWorkFolder folder_;
    test::ScopedMemoryCredentials credentials_;
};

// No temporary file stays in data, and settings.txt.append, which a save holds while it works, is
// gone afterwards.
TEST_F(SettingsFile, DefaultsAreWrittenByteForByte) {
    ASSERT_FALSE(test::save_settings(Settings{}));
    EXPECT_EQ(file(), default_text);
    EXPECT_TRUE(folder_.temporaries("data").empty());
    EXPECT_FALSE(folder_.exists("data/settings.txt.append")) << "the hold is let go";
}

// Fields are written in one fixed order. Switches read on/off, yes/no or a word such as betas,
// depending on the field. Stamps read YYYY-MM-DD HH:MM, and the largest and negative numbers are
// written in full.
TEST_F(SettingsFile, FullRecordIsWrittenInOrderAndReadBack) {
    const Settings original = everything_set();
    ASSERT_FALSE(test::save_settings(original));
    EXPECT_EQ(file(),
              "# Tavelin settings. Change them with the Settings button.\r\n"
              "time_format=24\r\n"
              "on_open=today\r\n"
              "backups=off\r\n"
              "agreed_version=5\r\n"
              "last_import=2024-03-05 19:05\r\n"
              "remember_person=on\r\n"
              "report_name=Ana Lima\r\n"
              "report_birth=1 May 1970\r\n"
              "food_email=ana@example.org\r\n"
              "usda=on\r\n"
              "log_offered=yes\r\n"
              "sensor_asked=yes\r\n"
              "log_date_order=day_month\r\n"
              "log_entries_seen=18446744073709551615\r\n"
              "updates=ask\r\n"
              "skip_beta=4294967295\r\n"
              "updated_from=41\r\n"
              "which_updates=betas\r\n"
              "range_low=40\r\n"
              "range_high=400\r\n"
              "glucose_unit=mmol/L\r\n"
              "sensor=dexcom_g7_15\r\n"
              "problem_log=everything\r\n"
              "sensor_start=2024-02-29 08:00\r\n"
              "sensor_ready=2024-02-29 09:00\r\n"
              "sensor_warned=2\r\n"
              "sensor_end_asked=yes\r\n"
              "sensor_readings_asked=yes\r\n"
              "sensor_gap_asked=1969-12-31 23:59\r\n"
              "import_reminded=2024-03-04 00:00\r\n"
              "readings_folder=C:\\Users\\Ana\\Downloads\\Glucose \xC3\xA9\r\n"
              "readings_file_declined=-86400\r\n"
              "readings_check=30\r\n"
              "tray_minimize=on\r\n"
              "tray_close=on\r\n"
              "start_with_windows=on\r\n"
              "tray_note=off\r\n");
    EXPECT_EQ(file().find("KEY-abc_123"), std::string::npos) << "the key never goes in the file";
    EXPECT_EQ(load_usda_key(), "KEY-abc_123");

    // load takes the key from the credential store into settings.usda_key, so the loaded record
    // equals the original in every field and needs no message.
    LoadResult loaded = load();
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_FALSE(loaded.unreadable);
    EXPECT_EQ(loaded.settings, original);
}

// All 16 pairs of sensor kind and log level are tried, with on_open, updates and log_date_order
// taking values, unset included, that everything_set does not use. Each must read back with no
// message.
TEST_F(SettingsFile, OtherEnumerationValuesRoundTrip) {
    for (SensorKind kind : {SensorKind::libre15, SensorKind::libre14, SensorKind::dexcom_g7_15,
                            SensorKind::dexcom_g7}) {
        for (int level : {0, 1, 2, 3}) {
            Settings s;
            s.sensor = kind;
            s.problem_log = level;
            s.on_open = level == 0 ? OnOpen::latest : OnOpen::buttons;
            s.updates = level == 0   ? UpdatesMode::automatic
                        : level == 1 ? UpdatesMode::off
                                     : UpdatesMode::unset;
            s.log_date_order = level == 0 ? LogDateOrder::month_day : LogDateOrder::unset;
            ASSERT_FALSE(test::save_settings(s));
            LoadResult loaded = load();
            EXPECT_TRUE(loaded.messages.empty());
            // On a mismatch the written file is shown.
            EXPECT_EQ(loaded.settings, s) << file();
        }
    }
}

// A person text is trimmed and written only when remember_person is on and the trimmed text is not
// blank. file_text builds the text a save would write, without writing it.
TEST_F(SettingsFile, PersonIsWrittenOnlyWhenRememberedAndNotBlank) {
    struct Case {
        bool remember;
        std::string name, birth;
        std::string_view expected_lines;
    };
    const Case cases[] = {
        {true, "  Ana  ", "", "remember_person=on\r\nreport_name=Ana\r\n"},
        {true, "   ", " 1970 ", "remember_person=on\r\nreport_birth=1970\r\n"},
        {false, "Ana", "1970", "remember_person=off\r\n"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.remember_person = c.remember;
        s.report_name = c.name;
        s.report_birth = c.birth;
        std::string text = file_text(s);
        // The person lines come between remember_person and which_updates in the fixed order, so
        // this slice holds exactly them.
        size_t from = text.find("remember_person=");
        size_t to = text.find("which_updates=");
        EXPECT_EQ(text.substr(from, to - from), c.expected_lines) << c.name;
    }
}

TEST_F(SettingsFile, LineBreaksInTextsNeverAddALine) {
    // Pasted text may hold line ends; each is written as a space, so no
    // value can become a line of its own.
    using Field = std::string Settings::*;
    struct Case {
        const char* name;
        Field field;
        std::string typed, read_back;
    };
    // Each CR and each LF becomes one space, so CR LF gives two. The text after the break, which
    // looks like a setting, stays inside the value and changes nothing else.
    const Case cases[] = {
        {"report_name", &Settings::report_name, "Ann\r\nglucose_unit=mmol/L",
         "Ann  glucose_unit=mmol/L"},
        {"report_birth", &Settings::report_birth, "1980\nrange_low=39", "1980 range_low=39"},
        {"food_email", &Settings::food_email, "a@example.org\rsensor=dexcom_g7",
         "a@example.org sensor=dexcom_g7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.*c.field = c.typed;
        ASSERT_FALSE(test::save_settings(s));
        LoadResult loaded = load();
        EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
        Settings expected;
        expected.*c.field = c.read_back;
        EXPECT_EQ(loaded.settings, expected) << file();
    }

    // Here the breaks also come at the end of the value, so they become trailing spaces.
    Settings s;
    s.readings_folder = "C:\\Readings\r\nrange_high=41\n";
    ASSERT_FALSE(test::save_settings(s));
    LoadResult loaded = load();
    EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
    Settings expected;
    expected.readings_folder = "C:\\Readings  range_high=41";  // the reader trims the end
    EXPECT_EQ(loaded.settings, expected) << file();
}

// A key already in the credential store is loaded whether the file is missing, empty, or only
// comments and blank lines, indented comments included. None of these gives a message or counts as
// unreadable.
TEST_F(SettingsFile, MissingEmptyOrCommentOnlyFilesGiveTheDefaults) {
    ASSERT_FALSE(store_usda_key("stored-key"));
    Settings expected;
    expected.usda_key = "stored-key";
    for (const char* text :
         {static_cast<const char*>(nullptr), "", "# only a comment\r\n\r\n   \n  # indented\n"}) {
        // The first pass writes nothing, so the file is missing; later passes write over it.
        if (text != nullptr) write_file(text);
        LoadResult loaded = load();
        EXPECT_EQ(loaded.settings, expected);
        EXPECT_TRUE(loaded.messages.empty());
        EXPECT_FALSE(loaded.unreadable);
    }
}

// Bare LF and CR LF line ends, with no, one or two leading byte order marks, must all read as the
// same settings.
TEST_F(SettingsFile, ByteOrderMarksAndBareLineFeedsReadTheSame) {
    const std::string body = "time_format=24\nsensor=libre14\nrange_low=80\nrange_high=160\n";
    std::string crlf = body;
    // Puts a CR before each LF. After inserting at at, the LF moves to at + 1, so the next search
    // starts at at + 2. On the first line, the LF at 14 gets a CR at 14, and the search goes on
    // from 16.
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
        crlf.insert(at, "\r");
    }
    std::vector<Settings> read;
    for (const std::string& text :
         {body, crlf, "\xEF\xBB\xBF" + crlf, "\xEF\xBB\xBF\xEF\xBB\xBF" + body}) {
        write_file(text);
        LoadResult loaded = load();
        EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
        read.push_back(loaded.settings);
    }
    // The first reading is checked against the body's own values, then all four against it, so
    // each variant must have been read in full, not merely equally wrong.
    EXPECT_TRUE(read[0].time_format);
    EXPECT_EQ(read[0].sensor, SensorKind::libre14);
    EXPECT_EQ(read[0].range_low, 80);
    for (const Settings& each : read) EXPECT_EQ(each, read[0]);
}

// Spaces around key and value are trimmed, a plus sign is taken, and an empty text value is
// allowed. Only the first = splits the line, so an email may hold =. sensor_days=14 sets the
// 14-day sensor kind, finger_stick_unit is taken with no message, and import_reminded keeps only
// the day.
TEST_F(SettingsFile, GoodLinesAreReadAsTheyMean) {
    write_file(
        "  time_format = 24  \r\n"
        "readings_check=+5\r\n"
        "start_with_windows=on\r\n"
        "sensor_days=14\r\n"
        "finger_stick_unit=mmol/L\r\n"
        "import_reminded=2024-03-05 19:40\r\n"
        "report_name=\r\n"
        "food_email= a=b@example.org \r\n"
        "readings_file_declined=-5\r\n");
    LoadResult loaded = load();
    EXPECT_TRUE(loaded.messages.empty()) << loaded.messages.front();
    const Settings& s = loaded.settings;
    EXPECT_TRUE(s.time_format);
    EXPECT_EQ(s.readings_check, 5u);
    EXPECT_TRUE(s.start_with_windows);
    EXPECT_EQ(s.sensor, SensorKind::libre14);
    EXPECT_EQ(s.import_reminded, timeutil::day_of(stamp(2024, 3, 5, 0, 0)));
    EXPECT_EQ(s.food_email, "a=b@example.org");
    EXPECT_EQ(s.readings_file_declined, -5);
    // file_text writes that day at 00:00, not at the 19:40 that was read.
    EXPECT_NE(file_text(s).find("import_reminded=2024-03-05 00:00\r\n"), std::string::npos);
}

// Every line is judged alone, and a refused line leaves the default. Keys and words are
// case-sensitive. Range ends outside 40 to 400 fail, as do -1 and 4294967296 for agreed_version,
// an impossible date, sensor_days=10, a lone plus sign, a blank folder and a line with no key.
// readings_check=10, tray_close=off, sensor_warned=5 and log_offered=no fail too. Line numbers
// count the comment and the blank line.
TEST_F(SettingsFile, EachBadLineIsReportedByNumberAndKeepsTheUsualSetting) {
    write_file(
        "# comment is line 1\r\n"
        "\r\n"
        "Time_Format=24\r\n"
        "range_low=39\r\n"
        "range_high=401\r\n"
        "readings_check=10\r\n"
        "tray_close=off\r\n"
        "readings_folder=   \r\n"
        "just some words\r\n"
        "sensor=Libre15\r\n"
        "problem_log=Everything\r\n"
        "agreed_version=-1\r\n"
        "agreed_version=4294967296\r\n"
        "sensor_warned=5\r\n"
        "sensor_days=10\r\n"
        "last_import=2024-02-30 10:00\r\n"
        "skip_beta=+\r\n"
        "log_offered=no\r\n"
        "=24\r\n"
        "backups=On\r\n");
    LoadResult loaded = load();
    // Every setting line is refused, so the record stays all defaults.
    EXPECT_EQ(loaded.settings, Settings{});
    const std::string usual =
        " of the settings file could not be read, so the usual setting is being used: ";
    // A line of words with no = gets the "ignored" wording, while a line with = but no key still
    // gets the usual-setting wording.
    const std::vector<std::string> expected = {
        "Line 3" + usual + "Time_Format=24",
        "Line 4" + usual + "range_low=39",
        "Line 5" + usual + "range_high=401",
        "Line 6" + usual + "readings_check=10",
        "Line 7" + usual + "tray_close=off",
        "Line 8" + usual + "readings_folder=",
        "Line 9 of the settings file could not be read, so it was ignored: just some words",
        "Line 10" + usual + "sensor=Libre15",
        "Line 11" + usual + "problem_log=Everything",
        "Line 12" + usual + "agreed_version=-1",
        "Line 13" + usual + "agreed_version=4294967296",
        "Line 14" + usual + "sensor_warned=5",
        "Line 15" + usual + "sensor_days=10",
        "Line 16" + usual + "last_import=2024-02-30 10:00",
        "Line 17" + usual + "skip_beta=+",
        "Line 18" + usual + "log_offered=no",
        "Line 19" + usual + "=24",
        "Line 20" + usual + "backups=On",
    };
    EXPECT_EQ(loaded.messages, expected);
    // Bad lines alone never make the file unreadable.
    EXPECT_FALSE(loaded.unreadable);
}

TEST_F(SettingsFile, LastReadableLineWins) {
    // A later readable line replaces an earlier one, and a refused line leaves the value before
    // it: 80, then 90, then nine gives 90, with one message for the third line.
    write_file("range_low=80\nrange_low=90\nrange_low=nine\nsensor=dexcom_g7\nsensor=libre14\n");
    LoadResult loaded = load();
    EXPECT_EQ(loaded.settings.range_low, 90);
    EXPECT_EQ(loaded.settings.sensor, SensorKind::libre14);
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0].rfind("Line 3 ", 0), 0u);
}

TEST_F(SettingsFile, RangeThatIsNotRisingFallsBackToTheUsualRange) {
    // Each end is in range on its own, so both lines are taken. The pair is checked only after all
    // lines are read, and 180 to 180 falls back to both defaults, 70 and 180, with a message of
    // its own.
    write_file("range_low=180\r\nrange_high=180\r\n");
    LoadResult loaded = load();
    EXPECT_EQ(loaded.settings.range_low, 70);
    EXPECT_EQ(loaded.settings.range_high, 180);
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0],
              "In the settings file, the target range low number (180) is not smaller than the "
              "high number (180), so the usual range, 70 to 180, is being used.");
}

TEST_F(SettingsFile, BadBytesSpoilOnlyTheirOwnLine) {
    // Bytes that are not valid UTF-8 spoil only their own line. The name line is refused and
    // quoted with the bad byte replaced, while a comment line holding such a byte gives no
    // message.
    write_file("time_format=24\r\nreport_name=Jos\xE9\r\nsensor=libre14\r\n# caf\xE9\r\n");
    LoadResult loaded = load();
    EXPECT_FALSE(loaded.unreadable);
    EXPECT_TRUE(loaded.settings.time_format);
    EXPECT_EQ(loaded.settings.sensor, SensorKind::libre14);
    EXPECT_EQ(loaded.settings.report_name, "");
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0],
              "Line 2 of the settings file could not be read, so the usual setting is being used: "
              "report_name=Jos\xEF\xBF\xBD");
}

TEST_F(SettingsFile, UnreadableFileIsNeverReplaced) {
    // A folder where the file should be cannot be read as a file.
    std::filesystem::create_directories(folder_.path() / "data" / "settings.txt");
    // A folder at the file's path cannot be opened, so load keeps the defaults and reports one
    // sentence carrying the OS error; unreadable holds that same sentence.
    LoadResult loaded = load();
    EXPECT_EQ(loaded.settings.range_low, 70);
    ASSERT_TRUE(loaded.unreadable);
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0], *loaded.unreadable);
    EXPECT_EQ(loaded.messages[0].rfind("The settings file could not be opened (", 0), 0u);
    EXPECT_NE(loaded.messages[0].find(" (os error "), std::string::npos);
    EXPECT_NE(loaded.messages[0].find("), so the usual settings are being used."),
              std::string::npos);

    // A save says it was refused and why, and the problem log has it once.
    const std::string why =
        loaded.messages[0].substr(39, loaded.messages[0].find("), so the usual") - 39);
    const std::string refused = "The settings could not be saved (" + why + ").";
    // Each kind of save, whether a single change, change_one or save_changes, is refused with the
    // same sentence. Each refusal adds exactly one ERROR line, so the count grows by one per save.
    size_t saves = 0;
    // The unary + turns each capture-free lambda into a function pointer, so all five share one
    // type and fit in one list.
    for (auto change : {+[] { return save_agreement(); }, +[] { return save_last_import(1000); },
                        +[] { return save_report_person(true, "Ana", "1970"); },
                        +[] { return change_one([](Settings& s) { s.tray_note = true; }); },
                        +[] {
                            Settings changed;
                            changed.backups = true;
                            return save_changes(Settings{}, changed).message;
                        }}) {
        EXPECT_EQ(change(), refused);
        EXPECT_EQ(test::times(folder_.read("data/problem log.txt"), " ERROR: " + refused), ++saves);
    }
    // No refused save leaves a temporary file behind.
    EXPECT_TRUE(folder_.temporaries("data").empty());
}

TEST_F(SettingsFile, DamagedSecretLinesNeverShowTheirValue) {
    // A pasted non-breaking space in Latin-1 spoils each line.
    write_file(
        "food_email= ann\xA0@example.org\r\n"
        "usda_key=SECRETKEY123\xA0\r\n"
        "report_name=Jos\xE9\r\n");
    // Lines for food_email and usda_key are quoted with the value replaced by a placeholder, and
    // their settings stay empty. Other bad lines, such as report_name, are quoted with the bad
    // byte replaced.
    LoadResult loaded = load();
    const std::string usual =
        " of the settings file could not be read, so the usual setting is being used: ";
    EXPECT_EQ(loaded.messages, (std::vector<std::string>{
                                   "Line 1" + usual + "food_email=[email address]",
                                   "Line 2" + usual + "usda_key=[USDA key]",
                                   "Line 3" + usual + "report_name=Jos\xEF\xBF\xBD",
                               }));
    EXPECT_EQ(loaded.settings.food_email, "");
    EXPECT_EQ(loaded.settings.usda_key, "");

    // The shell logs the messages; other code may quote the values as read,
    // repaired, or without the bad byte.
    problem_log::apply_settings(problem_log::level_errors, "", "");
    for (const std::string& message : loaded.messages) problem_log::error(message);
    problem_log::error("Key SECRETKEY123\xA0, SECRETKEY123\xEF\xBF\xBD or SECRETKEY123.");
    problem_log::error("Address ann\xA0@example.org or ann\xEF\xBF\xBD@example.org.");
    const std::string log = folder_.read("data/problem log.txt");
    // Neither value appears in any form: as read, with the bad byte replaced, or without it. Each
    // is shown only as its placeholder.
    EXPECT_EQ(log.find("SECRETKEY"), std::string::npos) << log;
    EXPECT_EQ(log.find("example.org"), std::string::npos) << log;
    EXPECT_NE(log.find(" ERROR: Key [USDA key], [USDA key] or [USDA key].\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" ERROR: Address [email address] or [email address].\r\n"),
              std::string::npos)
        << log;
}

// A key typed a little wrong is still a bad line, but its value is as private
// as the exact key's.
TEST_F(SettingsFile, NearMissSecretLinesNeverShowTheirValue) {
    const std::string usual =
        " of the settings file could not be read, so the usual setting is being used: ";
    const std::string ignored = " of the settings file could not be read, so it was ignored: ";
    // file is the whole settings text; secret is the value that must never reach the log, empty
    // for rows quoted as they stand; message is the one expected message.
    struct Row {
        std::string file;
        std::string secret;
        std::string message;
    };
    // A name still counts as secret with other case, a hyphen or space for the underscore, a
    // leading byte order mark, extra bytes around it, or no =. What follows the name is then
    // replaced, and stray bytes between the name and = are dropped from the quote. Lines with no =
    // get the ignored wording.
    const std::vector<Row> rows = {
        {"USDA_KEY=KEY-one\xC2\xA0\r\n", "KEY-one", "Line 1" + usual + "USDA_KEY=[USDA key]"},
        {"usda key=KEY-two\r\n", "KEY-two", "Line 1" + usual + "usda key=[USDA key]"},
        {"# mine\r\n\xEF\xBB\xBFusda_key=KEY-three\r\n", "KEY-three",
         "Line 2" + usual + "\xEF\xBB\xBFusda_key=[USDA key]"},
        {"usda_keyKEY-four\r\n", "KEY-four", "Line 1" + ignored + "usda_key[USDA key]"},
        {"# mine\r\n\xEF\xBB\xBF Usda-Key\xE2\x80\xAF KEY-five\r\n", "KEY-five",
         "Line 2" + ignored + "\xEF\xBB\xBF Usda-Key\xE2\x80\xAF [USDA key]"},
        {"USDA_KEY\xC2\xA0=KEY-six\xFF\r\n", "KEY-six", "Line 1" + usual + "USDA_KEY=[USDA key]"},
        {"usda_key=KEY-seven\xFF\r\n", "KEY-seven", "Line 1" + usual + "usda_key=[USDA key]"},
        {"Food-Email = bea@example.org\r\n", "bea@example.org",
         "Line 1" + usual + "Food-Email=[email address]"},
        {"food email cai@example.org\r\n", "cai@example.org",
         "Line 1" + ignored + "food email [email address]"},
        // Only a whole secret name counts: these are quoted as they stand.
        {"usda=KEY-eight\r\n", "", "Line 1" + usual + "usda=KEY-eight"},
        {"usda_keys=KEY-nine\r\n", "", "Line 1" + usual + "usda_keys=KEY-nine"},
    };
    problem_log::apply_settings(problem_log::level_errors, "", "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        write_file(row.file);
        LoadResult loaded = load();
        EXPECT_EQ(loaded.messages, std::vector<std::string>{row.message});
        EXPECT_EQ(loaded.settings.usda_key, "");
        EXPECT_EQ(loaded.settings.food_email, "");
        // Rows with no secret are only checked for their message and empty settings.
        if (row.secret.empty()) continue;
        for (const std::string& message : loaded.messages) problem_log::error(message);
        // The bare value is logged too, so after load the problem log must hide the value itself,
        // not just the quoted line.
        problem_log::error("Value: " + row.secret);
        const std::string log = folder_.read("data/problem log.txt");
        EXPECT_EQ(log.find(row.secret), std::string::npos) << log;
    }
}
TEST_F(SettingsFile, ProblemLogTakesItsLevelAndPrivateWords) {
    Settings s;
    s.problem_log = problem_log::level_everything;
    s.food_email = " ann@example.org ";
    s.usda_key = "KEY-abc_123";
    // apply_to_problem_log hands the log its level and the trimmed email and key, which redact
    // then replaces with their placeholders.
    apply_to_problem_log(s);
    EXPECT_EQ(problem_log::level(), problem_log::level_everything);
    EXPECT_EQ(problem_log::redact("ann@example.org KEY-abc_123"), "[email address] [USDA key]");
}

TEST_F(SettingsFile, Utf16FileIsUnreadableAndNeverReplaced) {
    // Widens ASCII to two bytes per character: a zero byte goes after each one for little-endian
    // and before it for big-endian.
    auto utf16 = [](std::string_view ascii, bool big_endian) {
        std::string out;
        for (char c : ascii) {
            if (big_endian) out += '\0';
            out += c;
            if (!big_endian) out += '\0';
        }
        return out;
    };
    const std::string body = "time_format=24\r\nsensor=libre14\r\n";
    // Every text must be refused as not UTF-8: UTF-16 with either byte order, UTF-16 with no mark
    // but zero bytes, UTF-16 behind a UTF-8 mark, and UTF-8 text holding one zero byte. The length
    // 19 keeps that zero byte, where a plain literal would end the string.
    const std::string texts[] = {
        "\xFF\xFE" + utf16(body, false),
        "\xFE\xFF" + utf16(body, true),
        utf16(body, false),                           // no mark, but NUL bytes
        "\xEF\xBB\xBF\xFF\xFE" + utf16(body, false),  // a UTF-8 mark in front
        std::string("time_format=24\r\n\0\r\n", 19),
    };
    const std::string sentence =
        "The settings file could not be read because it is not saved as UTF-8 text, so the usual "
        "settings are being used. Please open it in Notepad and save it again with the encoding "
        "UTF-8.";
    const std::string refused =
        "The settings could not be saved, because the settings file is not saved as UTF-8 text. "
        "Please open it in Notepad and save it again with the encoding UTF-8.";
    // Load keeps the defaults with the sentence as its only message, every save is refused, and
    // the file stays exactly as written.
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        write_file(text);
        LoadResult loaded = load();
        EXPECT_EQ(loaded.unreadable, sentence);
        EXPECT_EQ(loaded.messages, std::vector<std::string>{sentence});
        EXPECT_EQ(loaded.settings, Settings{});
        EXPECT_EQ(save_agreement(), refused);
        EXPECT_EQ(save_last_import(1000), refused);
        EXPECT_EQ(file(), text);
    }
}

// ---- The stored key ----

TEST_F(SettingsFile, OldKeyLineMovesIntoTheCredentialStore) {
    // A usda_key line found in the file is trimmed, moved into the credential store and removed
    // from the file, which is rewritten with its other lines kept.
    write_file("time_format=24\r\nusda_key= OLD-key_1 \r\nsensor=libre14\r\n");
    LoadResult loaded = load();
    EXPECT_TRUE(loaded.messages.empty());
    EXPECT_EQ(loaded.settings.usda_key, "OLD-key_1");
    EXPECT_EQ(load_usda_key(), "OLD-key_1");
    EXPECT_EQ(file().find("usda_key"), std::string::npos);
    EXPECT_NE(file().find("time_format=24\r\n"), std::string::npos);
    EXPECT_NE(file().find("sensor=libre14\r\n"), std::string::npos);
}

TEST_F(SettingsFile, OldKeyLineStaysWhenTheStoreRefusesIt) {
    const std::string text = "usda_key=OLD-key_1\r\n";
    write_file(text);
    // The store now refuses with code 1312, and the message repeats that code.
    platform::overrides().credential_refusal = 1312;
    LoadResult loaded = load();
    EXPECT_EQ(loaded.settings.usda_key, "OLD-key_1") << "used for this run";
    EXPECT_EQ(loaded.messages,
              std::vector<std::string>{"Your USDA key could not be saved in Windows Credential "
                                       "Manager (error 1312)."});
    EXPECT_EQ(file(), text) << "tried again at the next load";
}

TEST_F(SettingsFile, OldKeyLineStaysWhenTheFileCannotBeRewritten) {
    const std::string text = "usda_key=OLD-key_1\r\n";
    write_file(text);
    // Here the store accepts the key but the rewrite fails, so the key is stored, the file keeps
    // its line, and one save message is given.
    test::ScopedRefusedTemporaries refused;
    LoadResult loaded = load();
    EXPECT_EQ(load_usda_key(), "OLD-key_1");
    ASSERT_EQ(loaded.messages.size(), 1u);
    EXPECT_EQ(loaded.messages[0].rfind("The settings could not be saved (", 0), 0u);
    EXPECT_EQ(file(), text);
}

TEST_F(SettingsFile, SavingTheKeyStoresReplacesAndRemovesIt) {
    Settings s;
    // Keys are trimmed before storing; a new key replaces the old one, and an empty key removes
    // it.
    s.usda_key = "  first-key ";
    ASSERT_FALSE(test::save_settings(s));
    EXPECT_EQ(load().settings.usda_key, "first-key");
    s.usda_key = "second";
    ASSERT_FALSE(test::save_settings(s));
    EXPECT_EQ(load_usda_key(), "second");
    s.usda_key = "";
    ASSERT_FALSE(test::save_settings(s));
    EXPECT_EQ(load_usda_key(), "");
    EXPECT_FALSE(store_usda_key("")) << "removing a key that is not there is no error";
}

// The file is written before the key, so a store failure still leaves the other settings saved,
// and the message says so. A failed removal has its own sentence, without the code.
TEST_F(SettingsFile, KeyStoreFailuresSayTheOtherSettingsWereSaved) {
    ASSERT_FALSE(store_usda_key("kept-key"));
    platform::overrides().credential_refusal = 5;
    Settings s;
    s.time_format = true;
    s.usda_key = "new-key";
    EXPECT_EQ(test::save_settings(s),
              "Your USDA key could not be saved in Windows Credential Manager (error 5). "
              "The other settings were saved. Please type your USDA key in Settings "
              "again.");
    EXPECT_NE(file().find("time_format=24"), std::string::npos);

    s.usda_key = "";
    EXPECT_EQ(test::save_settings(s),
              "Your USDA key could not be removed from Windows Credential Manager. The "
              "other settings were saved. Please type your USDA key in Settings again.");

    // " kept-key" trims to the key already stored, so the store is not asked and its refusal is
    // never met.
    s.usda_key = " kept-key";
    EXPECT_FALSE(test::save_settings(s)) << "an unchanged key is not written again";
}

// When the file cannot be written, the old file stays and the key is not stored. The returned
// sentence is also logged as an ERROR line.
TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndIsLogged) {
    write_file("time_format=24\r\n");
    test::ScopedRefusedTemporaries refused;
    Settings s;
    s.usda_key = "never-stored";
    std::optional<std::string> error = test::save_settings(s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("The settings could not be saved (", 0), 0u);
    EXPECT_NE(error->find(" (os error "), std::string::npos);
    // The sentence ends in ")." right after the OS error.
    EXPECT_EQ(error->substr(error->size() - 2), ").");
    EXPECT_EQ(file(), "time_format=24\r\n");
    EXPECT_EQ(load_usda_key(), "") << "the key is not stored when the file failed";
    std::string log = folder_.read("data/problem log.txt");
    EXPECT_NE(log.find(" ERROR: " + *error + "\r\n"), std::string::npos) << log;
}

TEST_F(SettingsFile, SaveCreatesTheDataFolder) {
    // The data folder does not exist yet; the save creates it.
    ASSERT_FALSE(folder_.exists("data"));
    ASSERT_FALSE(test::save_settings(Settings{}));
    EXPECT_EQ(file(), default_text);
}

// ---- Saves that keep what another copy saved meanwhile ----

TEST_F(SettingsFile, ChangesGoOntoTheFileAsItStandsAndAnUnreadableOneIsLeft) {
    // save_changes compares changed with loaded, applies only the fields that differ onto the file
    // as it stands, and returns the record it wrote. A setting saved by another copy is kept
    // unless this copy changed it.
    write_file("agreed_version=5\r\nrange_low=80\r\n");
    const Settings loaded = load().settings;
    // Another copy saves after this one loaded.
    ASSERT_FALSE(change_one([](Settings& s) {
        s.report_name = "Ana Lima";
        s.time_format = true;
    }));
    Settings changed = loaded;
    changed.glucose_unit = true;
    SaveOutcome saved = save_changes(loaded, changed);
    ASSERT_TRUE(saved.written);
    EXPECT_FALSE(saved.message);
    const Settings now = load().settings;
    EXPECT_EQ(now, *saved.written) << "what the save says it wrote";
    EXPECT_TRUE(now.glucose_unit);
    EXPECT_EQ(now.report_name, "Ana Lima");
    EXPECT_TRUE(now.time_format) << "never put back to what this copy loaded";
    EXPECT_EQ(now.range_low, 80);
    EXPECT_EQ(now.agreed_version, 5u);

    // A UTF-16 mark and two characters are not UTF-8, so the save writes nothing, returns
    // not_utf8_save_message and leaves no temporary file.
    const std::string utf16("\xFF\xFEt\0i\0", 6);
    write_file(utf16);
    saved = save_changes(loaded, changed);
    EXPECT_FALSE(saved.written);
    EXPECT_EQ(saved.message, std::string(not_utf8_save_message));
    EXPECT_EQ(file(), utf16);
    EXPECT_TRUE(folder_.temporaries("data").empty());
}

TEST_F(SettingsFile, ASaveWaitingForAnotherCopyTooLongSaysSoAndChangesNothing) {
    write_file("agreed_version=5\r\n");
    platform::HeldFile other;
    // hold_file returns an error that is empty on success. other keeps the hold until the test
    // ends, so every save here meets a held file.
    ASSERT_FALSE(platform::hold_file(folder_.path() / "data" / "settings.txt.append", true, other));
    std::optional<std::string> refused;
    SaveOutcome whole;
    {
        test::ScopedCountedPauses counted;
        refused = save_last_import(1000);
        whole = save_changes(Settings{}, everything_set());
    }
    // The sentence names the settings file's path and says nothing was changed; both the single
    // change and the whole save must give it.
    const std::string sentence = platform::path_to_utf8(file_path()) +
                                 " is in use by another copy of Tavelin, so nothing in it was "
                                 "changed. Please try again in a moment.";
    EXPECT_EQ(refused, sentence);
    EXPECT_EQ(whole.message, sentence);
    EXPECT_FALSE(whole.written);
    EXPECT_EQ(file(), "agreed_version=5\r\n");
    EXPECT_EQ(load_usda_key(), "") << "nor the key";
}

// carry_changes copies into current each field that differs between loaded and changed. Against a
// default loaded, the full record differs everywhere, so current becomes it exactly. With no
// difference, current keeps what another copy saved.
TEST(SettingsCarry, AWholeRecordCarriesEveryFieldItChangedAndNothingElse) {
    const Settings loaded;
    const Settings everything = everything_set();
    Settings current;
    carry_changes(loaded, everything, current);
    EXPECT_EQ(current, everything) << "a field left out of the carry would keep its default";

    Settings saved_elsewhere = everything;
    carry_changes(loaded, loaded, saved_elsewhere);
    EXPECT_EQ(saved_elsewhere, everything) << "nothing changed here, so nothing is put back";
}

// Fields checked together move as a group: the range ends; the person's switch, name and birth;
// the lookup switch and its key; and a sensor's start with its notes. Changing any field of a
// group carries the whole group as this copy has it. So this copy's high of 200 and another copy's
// low of 100 end as 70 to 200, never 100 to 200.
TEST(SettingsCarry, SettingsCheckedTogetherMoveTogether) {
    Settings base;
    base.report_name = "Ana";
    base.report_birth = "1970";
    base.usda_key = "old";
    base.sensor_start = stamp(2026, 10, 20, 8, 0);
    base.sensor_ready = stamp(2026, 10, 20, 9, 0);
    base.sensor_warned = 3;
    struct Case {
        const char* what;
        void (*here)(Settings&);       // this copy's change to what it loaded
        void (*elsewhere)(Settings&);  // another copy's, saved meanwhile
        void (*expected)(Settings&);   // applied to the file as the other copy left it
    } cases[] = {
        {"the range's two ends", [](Settings& s) { s.range_high = 200; },
         [](Settings& s) { s.range_low = 100; },
         [](Settings& s) {
             s.range_low = 70;
             s.range_high = 200;
         }},
        {"the person",
         [](Settings& s) {
             s.remember_person = false;
             s.report_name.clear();
             s.report_birth.clear();
         },
         [](Settings& s) { s.report_birth = "1971"; },
         [](Settings& s) {
             s.remember_person = false;
             s.report_name.clear();
             s.report_birth.clear();
         }},
        {"the lookup and its key",
         [](Settings& s) {
             s.usda = true;
             s.usda_key = "mine";
         },
         [](Settings& s) { s.usda_key = "theirs"; },
         [](Settings& s) {
             s.usda = true;
             s.usda_key = "mine";
         }},
        // One field changed here still brings the others of its group as
        // this copy has them.
        {"the name alone", [](Settings& s) { s.report_name = "Bea"; },
         [](Settings& s) { s.report_birth = "1971"; },
         [](Settings& s) {
             s.report_name = "Bea";
             s.report_birth = "1970";
         }},
        {"the birth alone", [](Settings& s) { s.report_birth = "1969"; },
         [](Settings& s) { s.report_name = "Ann"; },
         [](Settings& s) {
             s.report_name = "Ana";
             s.report_birth = "1969";
         }},
        {"the lookup's switch alone", [](Settings& s) { s.usda = true; },
         [](Settings& s) { s.usda_key = "theirs"; },
         [](Settings& s) {
             s.usda = true;
             s.usda_key = "old";
         }},
        {"the key alone", [](Settings& s) { s.usda_key = "mine"; },
         [](Settings& s) { s.usda = true; },
         [](Settings& s) {
             s.usda = false;
             s.usda_key = "mine";
         }},
        {"a new sensor brings all that is known of it",
         [](Settings& s) {
             s.sensor_start = stamp(2026, 10, 28, 8, 0);
             s.sensor_ready.reset();
             s.sensor_warned = 4;
         },
         [](Settings& s) {
             s.sensor_warned = 1;
             s.sensor_end_asked = true;
         },
         [](Settings& s) {
             // The new start brings this copy's ready and warned with it, and sensor_end_asked as
             // this copy has it, false, though the other copy set it.
             s.sensor_start = stamp(2026, 10, 28, 8, 0);
             s.sensor_ready.reset();
             s.sensor_warned = 4;
             s.sensor_end_asked = false;
         }},
        {"a note about a sensor another copy has replaced is dropped",
         [](Settings& s) { s.sensor_ready = stamp(2026, 10, 20, 9, 30); },
         [](Settings& s) {
             // The other copy started a new sensor, so this copy's ready time for the old one is
             // dropped and nothing is expected to change.
             s.sensor_start = stamp(2026, 10, 28, 8, 0);
             s.sensor_ready.reset();
         },
         [](Settings&) {}},
        {"notes about the same sensor are each kept", [](Settings& s) { s.sensor_warned = 2; },
         [](Settings& s) { s.sensor_end_asked = true; }, [](Settings& s) { s.sensor_warned = 2; }},
        {"settings of their own are each kept", [](Settings& s) { s.time_format = true; },
         [](Settings& s) { s.tray_note = true; }, [](Settings& s) { s.time_format = true; }},
    };
    // Each case starts both copies from base. expected is the other copy's record with the wanted
    // outcome applied, and carry_changes must turn current into exactly that.
    for (const Case& c : cases) {
        Settings changed = base;
        c.here(changed);
        Settings current = base;
        c.elsewhere(current);
        Settings expected = current;
        c.expected(expected);
        carry_changes(base, changed, current);
        EXPECT_EQ(current, expected) << c.what;
    }
}

}  // namespace
}  // namespace tavelin::settings
