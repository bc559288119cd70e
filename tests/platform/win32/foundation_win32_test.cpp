// The foundation's Windows behaviour against the real system (run under Wine):
// the stored USDA key, the single-instance guard, finding and waking another
// copy, two copies sharing a data file, and the crash line of a failing process. Some tests start
// this same test program again as the "other copy" or the crashing process.
#include <windows.h>
#include <gtest/gtest.h>
#include <wincred.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data/backups.h"
#include "data/finger_sticks.h"
#include "data/log_file.h"
#include "data/safety_copies.h"
#include "data/store.h"
#include "foundation/files.h"
#include "foundation/problem_log.h"
#include "foundation/settings.h"
#include "foundation/single.h"
#include "foundation/timeutil.h"
#include "foundation/version.h"
#include "import/run_import.h"
#include "online/food_lookup.h"
#include "platform/native.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"
#include "test_support/saved_settings.h"
#include "test_support/scoped_work_folder.h"
#include "test_support/two_copies.h"

namespace tavelin {
namespace {

constexpr wchar_t child_mode_variable[] = L"TAVELIN_TEST_CHILD_MODE";
constexpr wchar_t ready_event_variable[] = L"TAVELIN_TEST_READY_EVENT";
constexpr wchar_t go_event_variable[] = L"TAVELIN_TEST_GO_EVENT";

std::string child_mode() {
    auto mode = platform::environment_variable("TAVELIN_TEST_CHILD_MODE");
    return mode ? *mode : std::string();
}

class Child {
public:
    // Starts `program` (this test program when empty) running one child test.
    Child(std::wstring_view test, std::wstring_view mode, const std::filesystem::path& folder,
          std::filesystem::path program = {}, std::wstring_view extra_arguments = {}) {
        if (program.empty()) program = *platform::program_file_path();
        const std::wstring unique =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
        const std::wstring event_name = L"Local\\TavelinTestReady" + unique;
        const std::wstring go_name = L"Local\\TavelinTestGo" + unique;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
        go_ = CreateEventW(nullptr, TRUE, FALSE, go_name.c_str());
        SetEnvironmentVariableW(child_mode_variable, std::wstring(mode).c_str());
        SetEnvironmentVariableW(ready_event_variable, event_name.c_str());
        SetEnvironmentVariableW(go_event_variable, go_name.c_str());
        std::wstring command = L"\"" + program.wstring() + L"\" --gtest_also_run_disabled_tests " +
                               L"--gtest_filter=FoundationWin32Child.DISABLED_" +
                               std::wstring(test) + L" " + std::wstring(extra_arguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                  nullptr, folder.c_str(), &startup, &process_);
        SetEnvironmentVariableW(child_mode_variable, nullptr);
        SetEnvironmentVariableW(ready_event_variable, nullptr);
        SetEnvironmentVariableW(go_event_variable, nullptr);
    }
    ~Child() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (ready_ != nullptr) CloseHandle(ready_);
        if (go_ != nullptr) CloseHandle(go_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return started_; }
    HANDLE process() const { return process_.hProcess; }
    bool wait_ready() const { return WaitForSingleObject(ready_, 30000) == WAIT_OBJECT_0; }
    // Lets a child that waits for it (wait_for_go) go on.
    void go() const { SetEvent(go_); }
    std::optional<DWORD> wait_exit() const {
        if (WaitForSingleObject(process_.hProcess, 60000) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE ready_ = nullptr;
    HANDLE go_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

void signal_ready() {
    auto name = platform::environment_variable("TAVELIN_TEST_READY_EVENT");
    if (!name) return;
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, platform::win32::to_wide(*name).c_str());
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// In the child: waits until the test lets it go on (Child::go); false when
// that did not come.
bool wait_for_go() {
    auto name = platform::environment_variable("TAVELIN_TEST_GO_EVENT");
    if (!name) return false;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, platform::win32::to_wide(*name).c_str());
    if (event == nullptr) return false;
    const bool went = WaitForSingleObject(event, 30000) == WAIT_OBJECT_0;
    CloseHandle(event);
    return went;
}

// ---- The stored USDA key ----

TEST(FoundationWin32, UsdaKeyIsKeptInTheCredentialStore) {
    ASSERT_FALSE(platform::overrides().in_memory_credentials);
    test::ScopedWorkFolder folder;
    Settings s;
    s.usda_key = " real-KEY_1 ";
    ASSERT_FALSE(test::save_settings(s));
    EXPECT_EQ(settings::load_usda_key(), "real-KEY_1");
    EXPECT_EQ(settings::load().settings.usda_key, "real-KEY_1");
    EXPECT_EQ(folder.read("data/settings.txt").find("real-KEY_1"), std::string::npos);

    PCREDENTIALW stored = nullptr;
    ASSERT_TRUE(CredReadW(L"Tavelin USDA key", CRED_TYPE_GENERIC, 0, &stored));
    EXPECT_EQ(std::wstring(stored->UserName), L"USDA FoodData Central");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->CredentialBlob),
                          stored->CredentialBlobSize),
              "real-KEY_1");
    CredFree(stored);

    s.usda_key = "";
    ASSERT_FALSE(test::save_settings(s));
    EXPECT_EQ(settings::load_usda_key(), "");
    EXPECT_FALSE(CredReadW(L"Tavelin USDA key", CRED_TYPE_GENERIC, 0, &stored));
    EXPECT_FALSE(test::save_settings(s)) << "removing it again is no error";
}

// ---- The single-instance guard ----

TEST(FoundationWin32, SecondClaimInTheSameSessionFails) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(single::claim_instance(0));
    EXPECT_FALSE(single::claim_instance(0));
    EXPECT_FALSE(single::claim_instance(1)) << "five tries, four pauses";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
}

// ---- Finding and waking the running copy ----

LRESULT CALLBACK child_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == single::wake_message) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_TIMER && w == 1 && !IsIconic(window)) {
        PostQuitMessage(0);  // restored by the other copy
        return 0;
    }
    if (message == WM_TIMER && w == 2) {
        PostQuitMessage(1);  // nobody came
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// Run by the tests below in a second process: a main window titled like the
// program's, hidden (as in the tray) or minimised.
TEST(FoundationWin32Child, DISABLED_RunningCopy) {
    std::string mode = child_mode();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = child_window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TavelinTestMain";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"TavelinTestMain", L"Tavelin", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                  200, nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    if (mode == "minimized") {
        ShowWindow(window, SW_SHOWMINNOACTIVE);
        SetTimer(window, 1, 100, nullptr);
    }
    SetTimer(window, 2, 30000, nullptr);
    signal_ready();
    MSG message;
    int result = 1;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (message.message == WM_QUIT) result = static_cast<int>(message.wParam);
    DestroyWindow(window);
    EXPECT_EQ(result, 0);
}

TEST(FoundationWin32, HiddenRunningCopyIsWokenWithItsMessage) {
    test::ScopedWorkFolder folder;
    Child child(L"RunningCopy", L"hidden", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    EXPECT_NE(platform::find_other_copy_window("Tavelin"), 0u);
    EXPECT_EQ(platform::find_other_copy_window("Tavelin 2"), 0u);
    single::show_running_copy();
    EXPECT_EQ(child.wait_exit(), 0u) << "the hidden copy got WM_APP+3";
}

TEST(FoundationWin32, MinimisedRunningCopyIsRestored) {
    test::ScopedWorkFolder folder;
    Child child(L"RunningCopy", L"minimized", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    uintptr_t window = platform::find_other_copy_window("Tavelin");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(platform::wake_window(window, single::wake_message),
              platform::WakeResult::brought_forward);
    EXPECT_EQ(child.wait_exit(), 0u) << "the copy was restored";
}

TEST(FoundationWin32, CopyUnderAnotherFileNameIsNotFound) {
    test::ScopedWorkFolder folder;
    std::filesystem::path other = folder.path() / "other name.exe";
    ASSERT_TRUE(CopyFileW(platform::program_file_path()->c_str(), other.c_str(), FALSE));
    {
        Child child(L"RunningCopy", L"hidden", folder.path(), other);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.wait_ready());
        EXPECT_EQ(platform::find_other_copy_window("Tavelin"), 0u);
    }
    // The child is ended; wait until its program file can go with the folder.
    for (int i = 0; i < 50 && !DeleteFileW(other.c_str()); ++i) Sleep(100);
}

// ---- Two copies appending to one file ----

constexpr int appended_lines = 1500;
const std::string big_block_mark = "big block of ";

// Each copy's lines, then one block bigger than any single write used to be.
void append_as(const std::string& who) {
    const auto file = std::filesystem::current_path() / "readings.csv";
    for (int i = 0; i < appended_lines; ++i) {
        std::string line = who + " " + std::to_string(i) + " " + std::string(60, 'x') + "\r\n";
        EXPECT_FALSE(platform::write_file(file, line, platform::WriteMode::append, false));
    }
    std::string block = big_block_mark + who + std::string(3u << 20, who[0]) + "\r\n";
    EXPECT_FALSE(platform::write_file(file, block, platform::WriteMode::append, false));
}

TEST(FoundationWin32Child, DISABLED_Appender) {
    signal_ready();
    append_as(child_mode());
}

// Every write of an append lands at the end of the file, so two copies
// sharing a data folder never write over each other's lines.
TEST(FoundationWin32, TwoCopiesAppendingAtOnceLoseNothing) {
    test::ScopedWorkFolder folder;
    Child child(L"Appender", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    append_as("parent");
    EXPECT_EQ(child.wait_exit(), 0u);

    const std::string bytes = folder.read("readings.csv");
    size_t expected_size = 0;
    for (const std::string who : {"parent", "child"}) {
        for (int i = 0; i < appended_lines; ++i) {
            std::string line = who + " " + std::to_string(i) + " " + std::string(60, 'x') + "\r\n";
            expected_size += line.size();
            size_t at = bytes.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            if (at != std::string::npos) {
                EXPECT_TRUE(at == 0 || bytes[at - 1] == '\n') << line;
            }
        }
        std::string block = big_block_mark + who + std::string(3u << 20, who[0]) + "\r\n";
        expected_size += block.size();
        EXPECT_NE(bytes.find(block), std::string::npos) << "the block of " << who << " is whole";
    }
    EXPECT_EQ(bytes.size(), expected_size);
}

// ---- One copy rewriting while another appends ----

constexpr int rewrite_race_appends = 200;
const MinuteStamp race_first = *timeutil::make_stamp(2026, 10, 25, 0, 0);
const MinuteStamp race_finger_stick = *timeutil::make_stamp(2026, 10, 24, 0, 55);

// In the child: makes `count` appends one by one and writes down in
// saved.txt which were reported saved.
void append_noting_saved(int count, const std::function<bool(int)>& append) {
    signal_ready();
    std::string saved;
    for (int i = 0; i < count; ++i) {
        if (append(i)) saved += std::to_string(i) + "\n";
    }
    ASSERT_FALSE(files::write_whole("saved.txt", saved));
}

// Keeps making a change, with a rest between changes as between a person's,
// until the child has ended; then the appends it noted as saved.
std::vector<int> change_until_ended(const Child& child, const test::ScopedWorkFolder& folder,
                                    const std::function<void()>& change) {
    do {
        change();
        Sleep(3);
    } while (WaitForSingleObject(child.process(), 0) != WAIT_OBJECT_0);
    EXPECT_EQ(child.wait_exit(), 0u);
    std::vector<int> saved;
    const std::string noted = folder.read("saved.txt");
    for (size_t at = 0; at < noted.size();) {
        size_t end = noted.find('\n', at);
        saved.push_back(std::stoi(noted.substr(at, end - at)));
        at = end + 1;
    }
    return saved;
}

TEST(FoundationWin32Child, DISABLED_ReadingAppender) {
    append_noting_saved(rewrite_race_appends, [](int i) {
        return !store::append_readings({Reading{"MXA1234", race_first + i, 100}});
    });
}

// A finger-stick change in one copy never replaces away a reading that the
// other copy appended meanwhile.
TEST(FoundationWin32, AFingerStickChangeKeepsWhatAnotherCopyAppendsMeanwhile) {
    test::ScopedWorkFolder folder;
    folder.write("data/readings.csv",
                 "Serial Number,Time,Glucose mg/dL,Kind\r\n"
                 "finger stick,2026-10-24 00:55,110,finger stick\r\n");
    Child child(L"ReadingAppender", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    int64_t from = 110;
    const std::vector<int> saved = change_until_ended(child, folder, [&] {
        if (auto refused = store::replace_finger_stick_line(
                race_finger_stick, from, store::FingerStick{race_finger_stick, 221 - from})) {
            ADD_FAILURE() << *refused;
        } else {
            from = 221 - from;
        }
    });

    const std::string now = folder.read("data/readings.csv");
    int lost = 0;
    for (int i : saved) {
        const std::string line =
            store::reading_line(Reading{"MXA1234", race_first + i, 100}) + "\r\n";
        if (now.find(line) == std::string::npos) ++lost;
    }
    EXPECT_EQ(saved.size(), static_cast<size_t>(rewrite_race_appends));
    EXPECT_EQ(lost, 0);
}

// ---- Two copies adding to a readings file that is not there yet ----

const MinuteStamp title_race_first = *timeutil::make_stamp(2026, 10, 25, 0, 0);

ReadingSet three_readings_of(const std::string& serial) {
    return {Reading{serial, title_race_first, 100}, Reading{serial, title_race_first + 5, 105},
            Reading{serial, title_race_first + 10, 110}};
}

std::string lines_of(const ReadingSet& readings) {
    std::string lines;
    for (const Reading& reading : readings) lines += store::reading_line(reading) + "\r\n";
    return lines;
}

// On a disk slow to take each addition, so that the two copies' appends overlap.
TEST(FoundationWin32Child, DISABLED_FirstReadingsAppender) {
    test::ScopedSlowAppends slow(std::chrono::milliseconds(50));
    signal_ready();
    ASSERT_FALSE(store::append_readings(three_readings_of("MXB5678")));
}

// The title line is decided from the file as it stands once the append
// holds it, so the copy that comes second sees the first one's.
TEST(FoundationWin32, TwoCopiesAppendingToNoReadingsFileWriteOneTitleLine) {
    test::ScopedWorkFolder folder;
    std::filesystem::create_directories(folder.path() / "data");
    test::ScopedSlowAppends slow(std::chrono::milliseconds(50));
    Child child(L"FirstReadingsAppender", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    EXPECT_FALSE(store::append_readings(three_readings_of("MXA1234")));
    EXPECT_EQ(child.wait_exit(), 0u);

    const std::string title = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    const std::string a = lines_of(three_readings_of("MXA1234"));
    const std::string b = lines_of(three_readings_of("MXB5678"));
    const std::string now = folder.read("data/readings.csv");
    EXPECT_TRUE(now == title + a + b || now == title + b + a) << now;
}

// ---- One copy putting the food log back while another imports into it ----

constexpr int food_log_race_imports = 100;
const std::string food_log_race_log = "9:00 AM 1/13/2024\r\ntoast\r\n";

std::string imported_entry(int i) {
    return "3/19/2024 8:00 AM\r\nmeal " + std::to_string(i);
}

// Adds entries one by one through Import, each after reading the log as
// Read file does.
TEST(FoundationWin32Child, DISABLED_FoodLogImporter) {
    append_noting_saved(food_log_race_imports, [](int i) {
        std::string snapshot;
        (void)files::read_whole(log::log_path(), snapshot);
        return import::run_import(import::AppendFoodLog{{imported_entry(i)}, snapshot}).changed;
    });
}

// Every entry reported added is in the food log afterwards, or in the copy
// of the log as it was that putting a backup back kept.
TEST(FoundationWin32, AFoodLogPutBackKeepsWhatAnotherCopyImportsMeanwhile) {
    test::ScopedWorkFolder folder;
    const std::string backup_path = "elsewhere/log 2024-01-13 09-00-00.txt";
    folder.write("data/settings.txt", "# Tavelin settings\r\nbackups=off\r\n");
    folder.write("data/log.txt", food_log_race_log);
    folder.write(backup_path, food_log_race_log);
    Child child(L"FoodLogImporter", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    std::string kept_aside;
    int put_back = 0;
    const std::vector<int> saved = change_until_ended(child, folder, [&] {
        auto result =
            backups::put_back(Backup{BackupKind::food_log, 0, "2024-01-13 09-00-00", backup_path});
        // The system refuses the rename while the other copy reads the log
        // outside the hold (as Read file does); that changes nothing.
        if (result.put_back) {
            ++put_back;
        } else {
            EXPECT_TRUE(result.text.starts_with("The backup could not be put back ("))
                << result.text;
        }
        // The log as it was, read before the next put-back can prune it.
        for (const auto& copy : std::filesystem::directory_iterator("data/Backups")) {
            std::string bytes;
            if (!files::read_whole(copy.path(), bytes)) kept_aside += bytes;
        }
    });

    const std::string now = folder.read("data/log.txt");
    int lost = 0;
    for (int i : saved) {
        const std::string lines = "\n" + imported_entry(i) + "\r\n";
        if (now.find(lines) == std::string::npos && kept_aside.find(lines) == std::string::npos) {
            ++lost;
        }
    }
    EXPECT_GT(saved.size(), 0u);
    EXPECT_GT(put_back, 0);
    EXPECT_EQ(lost, 0) << "of " << saved.size();
}

// ---- Two copies deciding from one data file at once ----

// What a copy said, in a file of the shared folder, for the other to read.
void say(const std::string& copy, const std::string& said) {
    ASSERT_FALSE(files::write_whole("said by " + copy + ".txt", said));
}

const MinuteStamp sharing_first = *timeutil::make_stamp(2024, 3, 19, 8, 0);
const std::string shared_backup_stamp = "2026-10-23 19-52-07";
constexpr int shared_backups_each = 5;  // ten in all, so pruning takes none
const std::string copied_log = "3/19/2024 8:00 AM\r\nOatmeal\r\n";
const std::string long_entry_text = "scrambled eggs with toast and jam";

// Each copy backs up a file of its own in the same second, then says what
// each copy should hold and where it is.
std::string back_up_as(const std::string& copy) {
    const std::filesystem::path source = copy + ".csv";
    std::string said;
    for (int n = 0; n < shared_backups_each; ++n) {
        const std::string bytes = copy + " " + std::to_string(n);
        if (files::write_whole(source, bytes)) return "cannot write\n";
        auto outcome = store::backup_file(source, "readings", "csv", shared_backup_stamp);
        said += outcome.result && outcome.result->copy
                    ? bytes + "\t" + platform::path_to_utf8(*outcome.result->copy) + "\n"
                    : outcome.message + "\n";
    }
    return said;
}

std::string saved_or_not(const log::SaveResult& saved) {
    return saved.report ? "Saved. " + *saved.report : saved.message;
}

ReadingSet shared_import() {
    return {Reading{"S1", sharing_first, 100}, Reading{"S1", sharing_first + 5, 110},
            Reading{"S1", sharing_first + 10, 120}};
}

constexpr int settings_race_rounds = 60;

// The other copy: does as its mode says, on a disk slow to take each
// addition, and says how it went.
TEST(FoundationWin32Child, DISABLED_SharingCopy) {
    const std::string mode = child_mode();
    test::ScopedSlowAppends slow(std::chrono::milliseconds(20));
    signal_ready();
    if (mode == "backups") {
        say("child", back_up_as("child"));
    } else if (mode == "save once the copy is under way") {
        EXPECT_TRUE(wait_for_go());
        say("child", saved_or_not(log::save_entry(timeutil::days_from_civil(2024, 3, 20), 9, 36,
                                                  long_entry_text)));
    } else if (mode == "save") {
        say("child",
            saved_or_not(log::save_entry(timeutil::days_from_civil(2026, 10, 23), 9, 40, "jam")));
    } else if (mode == "import") {
        say("child", import::run_import(import::AddReadings{shared_import()}).text);
    } else if (mode == "settings") {
        say("child", test::change_own_setting(1, settings_race_rounds));
    }
}

// Runs the child in `mode` while this copy does `step`; what the child said.
std::string alongside_child(const test::ScopedWorkFolder& folder, std::wstring_view mode,
                            const std::function<void(const Child&)>& step,
                            std::wstring_view child_test = L"SharingCopy") {
    Child child(child_test, mode, folder.path());
    EXPECT_TRUE(child.started());
    EXPECT_TRUE(child.wait_ready());
    step(child);
    child.go();
    EXPECT_EQ(child.wait_exit(), 0u);
    return folder.read("said by child.txt");
}

// Two copies backing up in the same second keep every copy they report:
// a name the other took meanwhile moves on to the next number.
TEST(FoundationWin32, TwoCopiesBackingUpInOneSecondKeepEachOthersCopies) {
    test::ScopedWorkFolder folder;
    std::string mine;
    const std::string theirs =
        alongside_child(folder, L"backups", [&](const Child&) { mine = back_up_as("parent"); });
    const std::string problems = test::backups_not_as_said({mine, theirs});
    EXPECT_EQ(problems, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path() / "data" / "Backups"),
                            std::filesystem::directory_iterator()),
              2 * shared_backups_each);
}

// An entry saved while Import copies a food log in (on a disk slow to fill
// a new file) waits and follows the copy after a blank line, and only
// Import says it made the log. The other copy saves once the copy has begun.
TEST(FoundationWin32, AnEntrySavedWhileAFoodLogIsCopiedInFollowsTheCopy) {
    test::ScopedWorkFolder folder;
    folder.write("data/settings.txt", "# Tavelin settings\r\nbackups=off\r\n");
    folder.write("mine.txt", copied_log);
    const std::string source = platform::path_to_utf8(folder.path() / "mine.txt");
    std::string copied;
    const std::string saved =
        alongside_child(folder, L"save once the copy is under way", [&](const Child& child) {
            test::ScopedSlowNewFiles slow(std::chrono::milliseconds(400), [&] { child.go(); });
            copied = import::run_import(import::CopyFoodLog{source}).text;
        });
    EXPECT_TRUE(copied.starts_with("Copied your food log")) << copied;
    EXPECT_EQ(saved, "Saved. ");
    EXPECT_EQ(folder.read("data/log.txt"),
              copied_log + "\r\n9:36 AM 3/20/2024\r\n" + long_entry_text + "\r\n");
}

// Two copies saving at once: both entries count as seen, so the next start
// reports neither as added outside the program.
TEST(FoundationWin32, TwoCopiesSavingAtOnceCountBothEntriesAsSeen) {
    test::ScopedWorkFolder folder;
    std::string log;
    for (int i = 0; i < 1500; ++i)
        log += "9:00 AM 1/13/2024\r\ntoast " + std::to_string(i) + "\r\n\r\n";
    folder.write("data/log.txt", log);
    folder.write("data/settings.txt",
                 "# Tavelin settings\r\nbackups=off\r\nlog_date_order=month_day\r\n"
                 "log_entries_seen=1500\r\n");
    ASSERT_EQ(settings::load().settings.log_entries_seen, 1500u);
    std::string mine;
    const std::string theirs = alongside_child(folder, L"save", [&](const Child&) {
        test::ScopedSlowAppends slow(std::chrono::milliseconds(20));
        mine =
            saved_or_not(log::save_entry(timeutil::days_from_civil(2026, 10, 23), 9, 36, "eggs"));
    });
    EXPECT_EQ(mine, "Saved. ");
    EXPECT_EQ(theirs, "Saved. ");
    const std::string eggs = "9:36 AM 10/23/2026\r\neggs\r\n";
    const std::string jam = "9:40 AM 10/23/2026\r\njam\r\n";
    const std::string now = folder.read("data/log.txt");
    EXPECT_TRUE(now == log + eggs + "\r\n" + jam || now == log + jam + "\r\n" + eggs)
        << now.substr(log.size());
    EXPECT_EQ(settings::load().settings.log_entries_seen, 1502u);
}

// Two copies importing the same readings at once add them once, and only
// the copy that added them says so.
TEST(FoundationWin32, TwoCopiesImportingTheSameReadingsAddThemOnce) {
    test::ScopedWorkFolder folder;
    folder.write("data/settings.txt", "# Tavelin settings\r\nbackups=off\r\n");
    const std::string before = "Serial Number,Time,Glucose mg/dL,Kind\r\n" +
                               store::reading_line(Reading{"S1", sharing_first, 100}) + "\r\n";
    folder.write("data/readings.csv", before);
    std::string mine;
    const std::string theirs = alongside_child(folder, L"import", [&](const Child&) {
        test::ScopedSlowAppends slow(std::chrono::milliseconds(20));
        mine = import::run_import(import::AddReadings{shared_import()}).text;
    });
    const std::string nothing_new =
        "All of these readings are already in your data. Nothing was added.\n";
    const bool one_each =
        (mine.starts_with("Imported 2 new readings.\n") && theirs == nothing_new) ||
        (theirs.starts_with("Imported 2 new readings.\n") && mine == nothing_new);
    EXPECT_TRUE(one_each) << mine << "--\n" << theirs;
    EXPECT_EQ(folder.read("data/readings.csv"),
              before + store::reading_line(Reading{"S1", sharing_first + 5, 110}) + "\r\n" +
                  store::reading_line(Reading{"S1", sharing_first + 10, 120}) + "\r\n");
}

// ---- Two copies saving settings at once ----

// Each copy changes a setting of its own in every round (the range's low
// end here, the report's name in the child): both keep every change they
// report, the file is whole at every look, and never the usual settings.
TEST(FoundationWin32, TwoCopiesChangingDifferentSettingsAtOnceBothKeepEveryChange) {
    test::ScopedWorkFolder folder;
    folder.write("data/settings.txt", test::shared_settings);
    std::string mine;
    const std::string theirs = alongside_child(folder, L"settings", [&](const Child&) {
        mine = test::change_own_setting(0, settings_race_rounds);
    });
    EXPECT_EQ(mine, test::clean_tally(settings_race_rounds)) << "the copy changing the range";
    EXPECT_EQ(theirs, test::clean_tally(settings_race_rounds)) << "the copy changing the name";
    const settings::LoadResult after = settings::load();
    EXPECT_TRUE(after.messages.empty());
    EXPECT_EQ(after.settings.range_low, test::low_for(settings_race_rounds - 1));
    EXPECT_EQ(after.settings.report_name, test::name_for(settings_race_rounds - 1));
    EXPECT_FALSE(test::reset_to_defaults(after.settings));
    EXPECT_TRUE(folder.temporaries("data").empty());
}

constexpr int settings_race_entries = 40;

TEST(FoundationWin32Child, DISABLED_FoodLogSaver) {
    append_noting_saved(settings_race_entries, [](int i) {
        return log::save_entry(timeutil::days_from_civil(2026, 10, 23), 9, i % 60,
                               "meal " + std::to_string(i))
            .report.has_value();
    });
}

// Each food-log save notes the entries seen in the settings in passing: a
// setting the other copy changes meanwhile is kept, and so is the count.
TEST(FoundationWin32, ASettingChangedBesideAnotherCopysFoodLogSavesIsKept) {
    test::ScopedWorkFolder folder;
    folder.write("data/settings.txt", test::shared_settings);
    Child child(L"FoodLogSaver", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    test::SettingsTally tally;
    std::optional<int64_t> last_low;
    int round = 0;
    const std::vector<int> saved = change_until_ended(child, folder, [&] {
        test::change_and_look(tally, last_low, test::low_of, test::low_for(round++));
    });
    EXPECT_EQ(saved.size(), static_cast<size_t>(settings_race_entries));
    EXPECT_EQ(tally.text(), test::clean_tally(round));
    const settings::LoadResult after = settings::load();
    EXPECT_EQ(after.settings.range_low, last_low);
    EXPECT_EQ(after.settings.log_entries_seen, settings_race_entries);
    EXPECT_FALSE(test::reset_to_defaults(after.settings));
}

// ---- Two copies saving food lookups ----

constexpr int lookup_race_saves = 40;

std::string lookup_words(std::string_view who, int i) {
    return std::string(who) + " " + std::to_string(i);
}

TEST(FoundationWin32Child, DISABLED_LookupSaver) {
    append_noting_saved(lookup_race_saves, [](int i) {
        return !food_lookup::save_search(lookup_words("child", i), {});
    });
}

// Each copy's lookup saves, made while the other copy saves its own, are
// all in the file afterwards.
TEST(FoundationWin32, TwoCopiesSavingFoodLookupsAtOnceKeepEveryOne) {
    test::ScopedWorkFolder folder;
    std::filesystem::create_directories(folder.path() / "data");
    Child child(L"LookupSaver", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    std::vector<std::string> saved;
    int next = 0;
    for (int i : change_until_ended(child, folder, [&] {
             const std::string words = lookup_words("parent", next++);
             if (!food_lookup::save_search(words, {})) saved.push_back(words);
         })) {
        saved.push_back(lookup_words("child", i));
    }
    EXPECT_EQ(saved.size(), static_cast<size_t>(lookup_race_saves + next));
    const FoodLookups now = food_lookup::load_lookups(food_lookup::lookups_path());
    std::string lost;
    for (const std::string& words : saved) {
        if (std::none_of(now.searches.begin(), now.searches.end(),
                         [&](const SavedFoodSearch& s) { return s.words == words; })) {
            lost += words + "\n";
        }
    }
    EXPECT_EQ(lost, "");
    EXPECT_TRUE(folder.temporaries("data").empty());
}

// ---- Two copies deciding what to change from the file as held ----

const MinuteStamp stick_110 = *timeutil::make_stamp(2026, 10, 23, 19, 40);
const MinuteStamp stick_111 = *timeutil::make_stamp(2026, 10, 23, 19, 41);
const MinuteStamp stick_130 = *timeutil::make_stamp(2026, 10, 23, 19, 52);

std::string typed_line(MinuteStamp time, int64_t mg_dl) {
    return store::reading_line(Reading{"finger stick", time, mg_dl, ReadingKind::finger_stick}) +
           "\r\n";
}

std::string outcome_text(const finger_sticks::Outcome& outcome) {
    return outcome.report ? "Saved. " + *outcome.report : outcome.message;
}

// Changes 19:41 111 into 19:52 130 with backups on, stopping at its
// backup's first write until the test lets it go on.
TEST(FoundationWin32Child, DISABLED_FingerStickChanger) {
    bool stopped = false;
    platform::overrides().write_file = [&](const std::filesystem::path& path,
                                           std::string_view bytes, platform::WriteMode mode,
                                           bool flush) -> std::optional<platform::OsError> {
        if (!stopped && path.parent_path().filename() == "Backups") {
            stopped = true;
            signal_ready();
            EXPECT_TRUE(wait_for_go());
        }
        return platform::native::write_file(path, bytes, mode, flush);
    };
    say("child",
        outcome_text(finger_sticks::change(stick_111, 111, store::FingerStick{stick_130, 130})));
    platform::overrides().write_file = nullptr;
}

// Two copies changing different readings into the same one: each checks
// for the duplicate on the file as it holds it, so the line is written
// once and the other copy refuses. The other copy has checked and stopped
// at its backup when this one starts; it goes on once this one waits for a
// hold, or is done.
TEST(FoundationWin32, TwoCopiesChangingReadingsIntoTheSameOneWriteItOnce) {
    test::ScopedWorkFolder folder;
    const std::string title = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    folder.write("data/readings.csv",
                 title + typed_line(stick_110, 110) + typed_line(stick_111, 111));
    std::string mine;
    const std::string theirs = alongside_child(
        folder, L"child",
        [&](const Child& child) {
            platform::overrides().hold_pause = [&](int milliseconds) {
                child.go();
                Sleep(static_cast<DWORD>(milliseconds));
            };
            mine = outcome_text(
                finger_sticks::change(stick_110, 110, store::FingerStick{stick_130, 130}));
            platform::overrides().hold_pause = nullptr;
        },
        L"FingerStickChanger");
    EXPECT_TRUE(theirs.starts_with("Saved. Backed up your readings to ")) << theirs;
    EXPECT_EQ(mine,
              "You already have a finger-stick reading of 130 mg/dL at 7:52 PM on Friday, October "
              "23rd, 2026, so nothing was saved.");
    EXPECT_EQ(folder.read("data/readings.csv"),
              title + typed_line(stick_110, 110) + typed_line(stick_130, 130));
}

const std::string put_back_entry_b = "12:30 PM 10/22/2026\r\nsandwich";
const std::string put_back_entry_c = "7:00 PM 10/22/2026\r\nsoup";

// Finds what is missing, says it is ready, and puts it back.
TEST(FoundationWin32Child, DISABLED_PutBacker) {
    const std::optional<MissingSinceLastUse> missing = safety_copies::find_missing();
    signal_ready();
    say("child", missing ? safety_copies::put_back_missing(*missing) : "nothing is missing");
}

// Two copies that found the same entries and readings missing both answer
// Yes: each decides what is still missing from the file as it holds it, so
// each is put back once, and only the copy that put a part back says so.
TEST(FoundationWin32, TwoCopiesPuttingBackAtOnceAddEachOnce) {
    test::ScopedWorkFolder folder;
    const std::string stamp = "2026-10-23 09-36-00";
    const std::string title = "Serial Number,Time,Glucose mg/dL,Kind\r\n";
    const std::string readings_before = title + "ABC,2026-10-22 09:00,120,automatic\r\n";
    const std::string added_readings =
        "ABC,2026-10-22 09:05,121,automatic\r\nABC,2026-10-22 09:10,122,automatic\r\n";
    const std::string log_before = "9:00 AM 10/22/2026\r\ntoast\r\n";
    folder.write("data/settings.txt",
                 "# Tavelin settings\r\nbackups=off\r\nlog_entries_seen=1\r\n");
    folder.write("data/log.txt", log_before);
    folder.write("data/readings.csv", readings_before);
    ASSERT_FALSE(files::create_folders(safety_copies::folder()));
    ASSERT_FALSE(files::write_whole(safety_copies::copy_path(stamp, "log.txt"),
                                    put_back_entry_b + "\r\n\r\n" + put_back_entry_c + "\r\n"));
    ASSERT_FALSE(files::write_whole(safety_copies::copy_path(stamp, "readings.csv"),
                                    readings_before + added_readings));
    const std::optional<MissingSinceLastUse> missing = safety_copies::find_missing();
    ASSERT_TRUE(missing);
    std::string mine;
    const std::string theirs = alongside_child(
        folder, L"child", [&](const Child&) { mine = safety_copies::put_back_missing(*missing); },
        L"PutBacker");
    const std::array<std::string, 2> said{mine, theirs};
    EXPECT_TRUE(test::one_each(
        said, "Put back 2 entries at the end of your food log.\n",
        "Your food log already has the missing entries again, so nothing was added to it.\n"))
        << mine << "--\n"
        << theirs;
    EXPECT_TRUE(test::one_each(said, "Put back 2 readings in your saved readings.\n",
                               "Your saved readings already have the missing readings again, so "
                               "nothing was added to them.\n"))
        << mine << "--\n"
        << theirs;
    EXPECT_EQ(folder.read("data/log.txt"),
              log_before + "\r\n" + put_back_entry_b + "\r\n\r\n" + put_back_entry_c + "\r\n");
    EXPECT_EQ(folder.read("data/readings.csv"), readings_before + added_readings);
    EXPECT_EQ(settings::load().settings.log_entries_seen, 3u);
}

// ---- The problem log trimmed while another copy writes lines ----

constexpr int log_trim_rounds = 20;
constexpr int old_log_lines = 3000;
// A writer that never pauses can keep a trim from its turn for the whole
// wait; the trim is then skipped, and tried again here as at the next start.
constexpr int tries_per_trim = 5;

// Writes problem-log lines without a pause until the test lets it stop
// (Child::go), then says how many it wrote.
TEST(FoundationWin32Child, DISABLED_ProblemLogWriter) {
    const auto name = platform::environment_variable("TAVELIN_TEST_GO_EVENT");
    ASSERT_TRUE(name);
    HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, platform::win32::to_wide(*name).c_str());
    ASSERT_NE(stop, nullptr);
    signal_ready();
    int count = 0;
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        problem_log::error("copy " + std::to_string(count++));
    }
    CloseHandle(stop);
    say("child", std::to_string(count));
}

// This copy trims a log full of old lines again and again while the other
// writes lines: every line it wrote is there afterwards, each once, and
// the old lines are gone.
TEST(FoundationWin32, TrimsBesideAnotherCopyWritingProblemLogLinesLoseNoLine) {
    test::ScopedWorkFolder folder;
    std::string old;
    for (int i = 0; i < old_log_lines; ++i) {
        old += "2001-01-01 10:00:00 ERROR: old line " + std::to_string(i) + "\r\n";
    }
    const auto log = folder.path() / "data" / "problem log.txt";
    ASSERT_FALSE(files::create_folders(log.parent_path()));
    Child child(L"ProblemLogWriter", L"child", folder.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.wait_ready());
    int trimmed = 0;
    for (int i = 0; i < log_trim_rounds; ++i) {
        // Only this copy rewrites the log, so adding to it here is safe.
        ASSERT_FALSE(platform::write_file(log, old, platform::WriteMode::append, false));
        bool gone = false;
        for (int tries = 0; tries < tries_per_trim && !gone; ++tries) {
            problem_log::drop_old_lines();
            gone = folder.read("data/problem log.txt").find(" old line ") == std::string::npos;
        }
        if (gone) ++trimmed;
    }
    child.go();
    EXPECT_EQ(child.wait_exit(), 0u);
    const int count = std::stoi(folder.read("said by child.txt"));
    // The last round's old lines, should its trims all have been skipped.
    problem_log::drop_old_lines();
    const std::string now = folder.read("data/problem log.txt");
    // The child's lines up to the first one missing, in one pass.
    int kept = 0;
    const std::string_view mark = " ERROR: copy ";
    for (size_t at = 0, end; (end = now.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string_view line(now.data() + at, end - at);
        const size_t found = line.find(mark);
        if (found != std::string_view::npos &&
            line.substr(found + mark.size()) == std::to_string(kept)) {
            ++kept;
        }
    }
    EXPECT_GT(trimmed, 0) << "no trim got its turn";
    EXPECT_GT(count, 0);
    EXPECT_EQ(kept, count);
    EXPECT_EQ(now.find(" old line "), std::string::npos);
}

// ---- The crash line ----

constexpr UINT ended_by_earlier_filter = 77;
constexpr UINT waited_for_the_turn = 78;

// Stands for the system's own handling, which would start a debugger.
LONG WINAPI end_process_filter(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), ended_by_earlier_filter);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Run in a second process: installs the crash hook and fails as asked.
TEST(FoundationWin32Child, DISABLED_Crash) {
    std::string mode = child_mode();
    SetUnhandledExceptionFilter(end_process_filter);
    problem_log::install_crash_hook();
    if (mode == "exception") {
        std::thread([] { throw std::runtime_error("boom from a thread"); }).join();
    } else if (mode == "main-thread exception") {
        throw std::logic_error("boom on the main thread");
    } else if (mode == "exception while the turn is kept") {
        // A wait for the turn ends the process before its line.
        platform::overrides().hold_pause = [](int) {
            TerminateProcess(GetCurrentProcess(), waited_for_the_turn);
        };
        std::thread([] { throw std::runtime_error("boom beside a trim"); }).join();
    } else if (mode == "fault") {
        std::thread([] {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }).join();
    }
}

// With `turn_kept`, this copy keeps the problem log's turn meanwhile, as a
// copy trimming it would.
std::string crash_line_of(std::wstring_view mode, std::optional<DWORD>& code,
                          bool turn_kept = false) {
    test::ScopedWorkFolder folder;
    platform::HeldFile turn;
    if (turn_kept) {
        EXPECT_FALSE(files::create_folders(problem_log::turn_path().parent_path()));
        EXPECT_FALSE(platform::hold_file(problem_log::turn_path(), true, turn));
    }
    // Nothing may catch the failure, as in the program itself.
    Child child(L"Crash", mode, folder.path(), {}, L"--gtest_catch_exceptions=0");
    EXPECT_TRUE(child.started());
    if (!child.started()) return {};
    code = child.wait_exit();
    EXPECT_TRUE(code);
    EXPECT_NE(code.value_or(0), 0u);
    return folder.read("data/problem log.txt");
}

TEST(FoundationWin32, UncaughtExceptionLeavesItsMessageInTheCrashLine) {
    std::optional<DWORD> code;
    std::string log = crash_line_of(L"exception", code);
    EXPECT_NE(log.find(" ERROR: The program crashed (boom from a thread). Version: " +
                       version::version_and_date() + ".\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only: " << log;
}

TEST(FoundationWin32, UncaughtExceptionOnTheMainThreadIsNotTakenForASystemFault) {
    std::optional<DWORD> code;
    std::string log = crash_line_of(L"main-thread exception", code);
    EXPECT_NE(log.find(" ERROR: The program crashed (boom on the main thread). Version: "),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only: " << log;
}

// The crash line never waits for the turn: another copy may keep it stuck.
TEST(FoundationWin32, CrashLineIsWrittenWithoutWaitingForTheTurnAnotherCopyKeeps) {
    std::optional<DWORD> code;
    std::string log = crash_line_of(L"exception while the turn is kept", code, true);
    EXPECT_NE(code, waited_for_the_turn);
    EXPECT_NE(log.find(" ERROR: The program crashed (boom beside a trim). Version: "),
              std::string::npos)
        << log;
}

TEST(FoundationWin32, SystemFaultLeavesACrashLine) {
    std::optional<DWORD> code;
    std::string log = crash_line_of(L"fault", code);
    EXPECT_EQ(code, ended_by_earlier_filter) << "the handler in place before still runs";
    EXPECT_NE(log.find(" ERROR: The program crashed (exception 0xC0000005"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line only: " << log;
}

}  // namespace
}  // namespace tavelin
