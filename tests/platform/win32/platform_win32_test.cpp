// The real Windows calls behind the platform layer (run under Wine on Linux).
#include <gtest/gtest.h>
// wincred.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include <filesystem>
#include <string>

#include "foundation/files.h"
#include "platform/platform.h"
#include "platform/win32/wide_text.h"

namespace tavelin::platform {
namespace {

// Adds the process id and the tick count to the stem, so names differ between processes and
// between runs. The credential, mutex and folder tests share system-wide namespaces.
std::string unique_name(std::string_view stem) {
    return std::string(stem) + " " + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount64());
}

// Owns a folder under the system temp directory, made from a UTF-8 name and removed with all its
// contents on destruction. Copying is deleted so that only one object removes the folder.
class TempFolder {
public:
    explicit TempFolder(std::string_view utf8_name)
        : path_(std::filesystem::temp_directory_path() / path_from_utf8(utf8_name)) {
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        // The error_code overload keeps remove_all from throwing inside a destructor; a failed
        // removal is ignored.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Reads a whole file. A failure is recorded without stopping the test, and the bytes read_file
// left are returned.
std::string read_or_fail(const std::filesystem::path& path) {
    std::string bytes;
    auto error = read_file(path, bytes);
    EXPECT_FALSE(error) << error->text;
    return bytes;
}

TEST(PlatformWin32, CredentialStoreRoundTrip) {
    // This test uses the real Windows credential store, so the in-memory override must be off.
    ASSERT_FALSE(overrides().in_memory_credentials);
    const std::string target = unique_name("Tavelin test key");
    const std::string secret = "k\xC3\xA4y-123 \xE2\x9C\x93";  // UTF-8 bytes, not ASCII only

    // A target that was never written gives neither a secret nor an error.
    auto absent = credential_read(target);
    EXPECT_FALSE(absent.secret);
    EXPECT_FALSE(absent.error) << "no credential is not a failure";

    // The platform calls return an optional error, so ASSERT_FALSE means success. The second write
    // under the same target replaces the first.
    ASSERT_FALSE(credential_write(target, "USDA FoodData Central", "first"));
    ASSERT_FALSE(credential_write(target, "USDA FoodData Central", secret)) << "replaces the first";
    auto read = credential_read(target);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.secret, secret);

    // What other tools see: a generic, machine-persisted credential whose blob
    // is the UTF-8 bytes without a terminating zero.
    PCREDENTIALW stored = nullptr;
    // CredReadW allocates the record; CredFree below releases it.
    ASSERT_TRUE(CredReadW(win32::to_wide(target).c_str(), CRED_TYPE_GENERIC, 0, &stored));
    EXPECT_EQ(stored->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_EQ(std::wstring(stored->UserName), L"USDA FoodData Central");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored->CredentialBlob),
                          stored->CredentialBlobSize),
              secret);
    CredFree(stored);

    // After the delete, a read finds no secret.
    EXPECT_FALSE(credential_delete(target));
    EXPECT_FALSE(credential_read(target).secret);
    EXPECT_FALSE(credential_delete(target)) << "deleting an absent credential is not an error";
}

TEST(PlatformWin32, SecondClaimOfTheMutexSeesTheFirst) {
    const std::string name = "Local\\" + unique_name("Tavelin test");
    EXPECT_EQ(claim_named_mutex(name), MutexClaim::claimed);
    EXPECT_EQ(claim_named_mutex(name), MutexClaim::held_elsewhere);
    EXPECT_EQ(claim_named_mutex(name), MutexClaim::held_elsewhere) << "the first handle stays open";
}

// os_error_text must end in " (os error N)", and the system message before it must have no line
// breaks or trailing space.
TEST(PlatformWin32, ErrorTextIsTheSystemMessageAndCode) {
    struct Case {
        uint32_t code;
        bool not_found;
    };
    // Only file-not-found and path-not-found count as not found. Access denied, file exists and
    // the large made-up code do not.
    for (Case c : {Case{ERROR_FILE_NOT_FOUND, true}, Case{ERROR_PATH_NOT_FOUND, true},
                   Case{ERROR_ACCESS_DENIED, false}, Case{ERROR_FILE_EXISTS, false},
                   Case{0x2FFFFFFFu, false}}) {
        SCOPED_TRACE(c.code);
        std::string text = os_error_text(c.code);
        std::string suffix = " (os error " + std::to_string(c.code) + ")";
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
        std::string message = text.substr(0, text.size() - suffix.size());
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
        EXPECT_NE(message.back(), ' ') << message;
        EXPECT_EQ(is_not_found(c.code), c.not_found);
    }
    // last_os_error reads the thread's last error as SetLastError set it.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(last_os_error(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(PlatformWin32, NonAsciiFolderHoldsDataFiles) {
    const std::string folder_name = unique_name("Glukose M\xC3\xBCller \xE2\x9C\x93");
    TempFolder folder(folder_name);

    // The folder's real name on disk is the UTF-16 form of the UTF-8 name.
    bool found = false;
    // Lists the parent folder through the wide API and compares with to_wide of the UTF-8 name, so
    // the name on disk must be the UTF-16 form.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().parent_path())) {
        if (entry.path().filename().wstring() == win32::to_wide(folder_name)) found = true;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(path_to_utf8(folder.path().filename()), folder_name);

    const auto log = folder.path() / path_from_utf8("log \xC3\xA4\xC3\xB6.txt");
    // create_new writes the first line, and append_and_flush adds the second after it.
    ASSERT_FALSE(files::create_new(log, "first\r\n"));
    ASSERT_FALSE(files::append_and_flush(log, "second\r\n"));
    EXPECT_EQ(read_or_fail(log), "first\r\nsecond\r\n");

    // replace_via_new replaces the contents. The loop after it checks that no file ending in .new
    // is left in the folder.
    ASSERT_FALSE(files::replace_via_new(log, "replaced\r\n"));
    EXPECT_EQ(read_or_fail(log), "replaced\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().wstring().ends_with(L".new")) << "no temporary left";
    }

    const auto moved = folder.path() / path_from_utf8("Sicherung \xE2\x9C\x93.txt");
    // After rename_replace, the new name holds the contents and the old name reads as not found.
    ASSERT_FALSE(rename_replace(log, moved));
    EXPECT_EQ(read_or_fail(moved), "replaced\r\n");
    std::string bytes;
    auto gone = read_file(log, bytes);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->not_found());

    ASSERT_FALSE(remove_file(moved));
    EXPECT_FALSE(std::filesystem::exists(moved));
}

TEST(PlatformWin32, WriteModes) {
    TempFolder folder(unique_name("Tavelin write modes"));
    const auto file = folder.path() / "data.txt";

    // Each write_file returns an optional error, so ASSERT_FALSE means the write succeeded.
    ASSERT_FALSE(write_file(file, "abc", WriteMode::append, true)) << "append creates";
    ASSERT_FALSE(write_file(file, "def", WriteMode::append, false));
    EXPECT_EQ(read_or_fail(file), "abcdef");

    ASSERT_FALSE(write_file(file, "x", WriteMode::truncate, true));
    EXPECT_EQ(read_or_fail(file), "x");

    // create_new refuses an existing file with ERROR_FILE_EXISTS, which does not count as not
    // found.
    auto exists = write_file(file, "y", WriteMode::create_new, true);
    ASSERT_TRUE(exists);
    EXPECT_EQ(exists->code, static_cast<uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(exists->not_found());
    EXPECT_EQ(read_or_fail(file), "x") << "a refused create leaves the file alone";

    // A file larger than one read or write chunk comes back whole.
    std::string big(3u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    ASSERT_FALSE(write_file(file, big, WriteMode::truncate, true));
    EXPECT_EQ(read_or_fail(file), big);

    const auto other = folder.path() / "other.txt";
    ASSERT_FALSE(write_file(other, "old", WriteMode::truncate, false));
    ASSERT_FALSE(rename_replace(other, file)) << "rename replaces an existing target";
    EXPECT_EQ(read_or_fail(file), "old");

    // other was renamed away above, so removing it fails with a not-found error.
    auto missing = remove_file(other);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->not_found());

    std::string bytes;
    // read_file on a folder returns an error rather than empty bytes.
    EXPECT_TRUE(read_file(folder.path(), bytes)) << "a folder is not a file";
}

TEST(PlatformWin32, EnvironmentVariables) {
    // A non-ASCII name and value, an empty value and a 5,000-character value are set through the
    // wide API and read back as UTF-8.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVELIN_TEST_V\u00C4R", L"K\u00FCche \u2713"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVELIN_TEST_EMPTY", L""));
    std::wstring long_value(5000, L'z');
    ASSERT_TRUE(SetEnvironmentVariableW(L"TAVELIN_TEST_LONG", long_value.c_str()));

    EXPECT_EQ(environment_variable("TAVELIN_TEST_V\xC3\x84R"),
              "K\xC3\xBC"
              "che \xE2\x9C\x93");
    // An empty value comes back present and empty, unlike the unset name below, which gives no
    // value.
    EXPECT_EQ(environment_variable("TAVELIN_TEST_EMPTY"), "");
    EXPECT_EQ(environment_variable("TAVELIN_TEST_LONG"), std::string(5000, 'z'));
    EXPECT_FALSE(environment_variable("TAVELIN_TEST_NOT_SET"));

    // A null value deletes each variable, so later tests in the process see them unset.
    SetEnvironmentVariableW(L"TAVELIN_TEST_V\u00C4R", nullptr);
    SetEnvironmentVariableW(L"TAVELIN_TEST_EMPTY", nullptr);
    SetEnvironmentVariableW(L"TAVELIN_TEST_LONG", nullptr);
}

TEST(PlatformWin32, ClockAndZoneComeFromTheSystem) {
    SYSTEMTIME before{};
    GetLocalTime(&before);
    LocalTime now = local_time();
    // The year read just before cannot be later than the year local_time gives.
    EXPECT_GE(now.year, before.wYear);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.second, 59);

    // zone_rule_for_year must match the rule GetTimeZoneInformationForYear gives for the same
    // year. A year of -1 gives no rule.
    auto rule = zone_rule_for_year(2024);
    ASSERT_TRUE(rule) << "the system knows its own zone";
    TIME_ZONE_INFORMATION zone{};
    ASSERT_TRUE(GetTimeZoneInformationForYear(2024, nullptr, &zone));
    EXPECT_EQ(rule->daylight_date.month, zone.DaylightDate.wMonth);
    EXPECT_EQ(rule->daylight_date.day, zone.DaylightDate.wDay);
    EXPECT_EQ(rule->daylight_date.day_of_week, zone.DaylightDate.wDayOfWeek);
    EXPECT_EQ(rule->standard_bias, zone.StandardBias);
    EXPECT_EQ(rule->daylight_bias, zone.DaylightBias);
    EXPECT_FALSE(zone_rule_for_year(-1));
}

}  // namespace
}  // namespace tavelin::platform
