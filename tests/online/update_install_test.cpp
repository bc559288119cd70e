/*
 * Tests downloading and installing a program update, and the clean-up after it. download_update
 * refuses odd names and oversized offers before any request, then fetches and checks the length,
 * then the SHA-256, against the offer. install unpacks with the tar.exe found under SystemRoot
 * into an "update in progress" folder and takes the single .exe there. It renames the running
 * program to ".old", moves the new one in, and updates files found beside it, such as README.txt.
 * It then records in settings the build it came from. Hooks on context() swap renames, deletes,
 * threads, sleeps and the program's path, and TearDown resets them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/settings.h"
#include "foundation/version.h"
#include "online/sha256.h"
#include "online/update.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::update {
namespace {

namespace fs = std::filesystem;

// A short body and a wrong digest both give this one sentence.
const std::string not_whole =
    "The download didn't arrive whole, or isn't the update the website lists, so it wasn't "
    "used. Please try again later.";

// Digest and size come from the archive itself, so a download of those same bytes passes both
// checks.
UpdateInfo offer_of(std::string_view archive) {
    UpdateInfo offer;
    offer.name = "1.4";
    offer.archive_name = "update-44.zip";
    hex_lower(sha256::digest(archive), offer.sha256);
    offer.size = archive.size();
    offer.build_number = 44;
    return offer;
}

class UpdateDownload : public testing::Test {
protected:
    test::ScopedHttps https_;
};

TEST_F(UpdateDownload, RefusedOffersFetchNothing) {
    const std::string unusual =
        "The website listed an update file with an unusual name, so it wasn't downloaded.";
    // Names holding a slash, a backslash or two dots are refused before any request.
    for (const char* name : {"a/b.zip", "a\\b.zip", "a..zip"}) {
        UpdateInfo offer = offer_of("x");
        offer.archive_name = name;
        EXPECT_EQ(download_update(offer).failure, unusual) << name;
    }
    UpdateInfo huge = offer_of("x");
    // One byte past web::archive_cap is refused on size alone.
    huge.size = web::archive_cap + 1;
    EXPECT_EQ(download_update(huge).failure,
              "The website listed an update too large to download, so it wasn't downloaded.");
    // None of the refused offers made a request.
    EXPECT_TRUE(https_.requests().empty());
}

TEST_F(UpdateDownload, VerifiesLengthThenDigest) {
    const std::string archive = "the archive's bytes";
    UpdateInfo offer = offer_of(archive);

    https_.add_body(200, archive);
    DownloadResult good = download_update(offer);
    EXPECT_FALSE(good.failure);
    EXPECT_EQ(good.bytes, archive);
    ASSERT_EQ(https_.requests().size(), 1u);
    // The file is fetched by its listed name under /tvx/, with the update-check user agent.
    EXPECT_EQ(https_.requests()[0].path, "/tvx/update-44.zip");
    EXPECT_EQ(https_.requests()[0].user_agent, "Tavelin (update check)");

    UpdateInfo spaced = offer;
    spaced.archive_name = "update 44+.zip";
    https_.add_body(200, archive);
    EXPECT_FALSE(download_update(spaced).failure);
    // The name is percent-encoded: a space becomes %20 and + becomes %2B.
    EXPECT_EQ(https_.requests()[1].path, "/tvx/update%2044%2B.zip");

    UpdateInfo upper = offer;
    // An uppercase digest still matches, so the comparison ignores letter case.
    for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    https_.add_body(200, archive);
    EXPECT_FALSE(download_update(upper).failure);

    https_.add_body(404, "not here");
    EXPECT_EQ(download_update(offer).failure,
              "The website couldn't send the update (it answered with code 404). Please try "
              "again later.");

    // One byte short fails the length check.
    https_.add_body(200, archive.substr(1));
    EXPECT_EQ(download_update(offer).failure, not_whole);

    UpdateInfo one_digit_off = offer;
    // One changed hex digit with the length kept shows the digest is checked too.
    one_digit_off.sha256[10] = one_digit_off.sha256[10] == '0' ? '1' : '0';
    https_.add_body(200, archive);
    EXPECT_EQ(download_update(one_digit_off).failure, not_whole);

    // A failure while reading gives the shared cannot_reach sentence rather than a code.
    https_.add_failure(platform::HttpsPhase::read, 12002);
    EXPECT_EQ(download_update(offer).failure, cannot_reach);
}

// A program folder with its program file, and a system folder whose
// System32\tar.exe is our stand-in.
class UpdateInstall : public testing::Test {
protected:
    // The tar program is copied into the System32 folder under the SystemRoot that environment_
    // sets. An old program, README and change log go into app, and the program-file hook points at
    // that program.
    void SetUp() override {
        fs::create_directories(system32());
        fs::copy_file(platform::path_from_utf8(TAVELIN_TEST_TAR), system32() / "tar.exe");
        folder_.write("app/tavelin.exe", "old program");
        folder_.write("app/README.txt", "old readme");
        folder_.write("app/Change log.txt", "old log");
        context().program_file = [this] { return program(); };
    }
    void TearDown() override { context() = Context{}; }

    fs::path app() const { return folder_.path() / "app"; }
    fs::path program() const { return app() / "tavelin.exe"; }
    fs::path system32() const { return folder_.path() / "windows" / "System32"; }
    std::string read(const fs::path& path) const {
        std::string bytes;
        if (platform::read_file(path, bytes)) return "(unreadable)";
        return bytes;
    }
    bool exists(const fs::path& path) const {
        return platform::entry_kind(path) != platform::EntryKind::missing;
    }
    // The program file as before, and nothing left behind.
    void expect_untouched() const {
        EXPECT_EQ(read(program()), "old program");
        EXPECT_FALSE(exists(app() / "tavelin.exe.old"));
        EXPECT_FALSE(exists(app() / "update in progress"));
        EXPECT_EQ(read(app() / "README.txt"), "old readme");
    }

    test::ScopedWorkFolder folder_;
    // environment_ reads folder_.path(), so it must stay declared after folder_.
    test::ScopedEnvironment environment_{
        {"SystemRoot", platform::path_to_utf8(folder_.path() / "windows")}};
};

TEST_F(UpdateInstall, PutsTheNewProgramInPlace) {
    // The program's folder is wherever the user keeps it: files there that
    // look like leftovers may be theirs, and stay.
    const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (std::string_view name : {"README.txt.12-3.new", "README.txt.new", "notes.123-4.new"}) {
        folder_.write("app/" + std::string(name), "the user's");
        fs::last_write_time(app() / platform::path_from_utf8(name), two_hours_ago);
    }
    // The one .exe sits under sub, and the README beside it replaces the old one. The top-level
    // README.txt is ignored.
    InstallResult result = install(
        "folder other\nfile sub/NEW.EXE\tnew program\nfile sub/README.txt\tnew readme\n"
        "file README.txt\tnot this one\nfile sub/notes.txt\tnot an exe\n");
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_EQ(result.program_file, program());
    EXPECT_EQ(read(program()), "new program");
    EXPECT_EQ(read(app() / "tavelin.exe.old"), "old program");
    EXPECT_EQ(read(app() / "README.txt"), "new readme");
    EXPECT_EQ(read(app() / "Change log.txt"), "old log");
    EXPECT_FALSE(exists(app() / "update in progress"));
    // updated_from records the build that ran the install, not the offer's build number.
    EXPECT_EQ(settings::load().settings.updated_from, version::build_number());
    for (std::string_view name : {"README.txt.12-3.new", "README.txt.new", "notes.123-4.new"}) {
        EXPECT_EQ(read(app() / platform::path_from_utf8(name)), "the user's") << name;
    }

    fs::path work = app() / "update in progress";
    // The tar writes the arguments it got. They show -xf on update.zip and -C into unpacked, both
    // inside the work folder.
    EXPECT_EQ(read(system32() / "tar arguments.txt"),
              "-xf\n" + platform::path_to_utf8(work / "update.zip") + "\n-C\n" +
                  platform::path_to_utf8(work / "unpacked") + "\n");

    // A second update replaces the earlier ".old" file.
    ASSERT_FALSE(install("file x.Exe\tnewer\nfile Change log.txt\tnew log\n").failure);
    EXPECT_EQ(read(program()), "newer");
    EXPECT_EQ(read(app() / "tavelin.exe.old"), "new program");
    EXPECT_EQ(read(app() / "Change log.txt"), "new log");
}

TEST_F(UpdateInstall, RefusedArchivesChangeNothing) {
    struct Case {
        const char* archive;
        const char* sentence;
    };
    const char* unpacked = "The update couldn't be unpacked.";
    const char* unexpected = "The update didn't hold the program as expected, so it wasn't used.";
    // A non-zero exit or an unreadable archive gives the unpack sentence. No .exe, two of them, or
    // only a folder named like one gives the unexpected sentence. After each case,
    // expect_untouched checks nothing was left half done.
    const Case cases[] = {
        {"file a.exe\tnew\nexit 1\n", unpacked},
        {"not an archive\n", unpacked},
        {"file README.txt\tnew readme\n", unexpected},
        {"file a.exe\tnew\nfile sub/b.EXE\tsecond\n", unexpected},
        {"folder only.exe\n", unexpected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(install(c.archive).failure, c.sentence) << c.archive;
        expect_untouched();
    }
    // No refused install records updated_from.
    EXPECT_FALSE(settings::load().settings.updated_from);
}

#ifndef _WIN32
TEST_F(UpdateInstall, NothingIsTakenThroughALink) {
    folder_.write("outside/x.exe", "outside program");
    std::string outside = platform::path_to_utf8(folder_.path() / "outside");
    // The cases are a link for the program, a link standing for a folder, a link looping back up,
    // and a link beside a good .exe. Each makes the archive refused, and the file outside is left
    // as it was.
    const std::string archives[] = {
        "link x.exe\t" + outside + "/x.exe\n",
        "link sub\t" + outside + "\n",
        "folder a\nlink a/loop\t..\nfile a/new.exe\tnew\n",
        "file new.exe\tnew\nlink README.txt\t" + outside + "/x.exe\n",
    };
    for (const std::string& archive : archives) {
        EXPECT_EQ(install(archive).failure,
                  "The update didn't hold the program as expected, so it wasn't used.")
            << archive;
        expect_untouched();
        EXPECT_EQ(read(folder_.path() / "outside" / "x.exe"), "outside program");
    }
}
#endif

TEST_F(UpdateInstall, TheOldFileComesBackWhenTheNewOneCannotBePutInPlace) {
    int renames = 0;
    // The second rename, putting the new program in place, fails. The third puts the old one back,
    // so there are three renames and the old program stays.
    context().rename = [&](const fs::path& from,
                           const fs::path& to) -> std::optional<platform::OsError> {
        if (++renames == 2) return platform::make_os_error(5);
        return platform::rename_path(from, to);
    };
    EXPECT_EQ(install("file new.exe\tnew\nfile README.txt\tnew readme\n").failure,
              "The new program file couldn't be put in place.");
    EXPECT_EQ(renames, 3);
    expect_untouched();

    renames = 1;  // the first rename fails now
    // Failing before the old file is moved aside gives its own sentence.
    EXPECT_EQ(install("file new.exe\tnew\n").failure, "The program file couldn't be replaced.");
    expect_untouched();
}

TEST_F(UpdateInstall, AnUnreadableSettingsFileIsLeftAlone) {
    // A settings "file" that cannot be read: a folder in its place.
    fs::create_directories(folder_.path() / "data" / "settings.txt" / "inside");
    ASSERT_TRUE(settings::load().unreadable);
    // Install still succeeds, and the folder at the settings path is neither replaced nor removed.
    EXPECT_FALSE(install("file new.exe\tnew\n").failure);
    EXPECT_EQ(read(program()), "new");
    EXPECT_TRUE(fs::is_directory(folder_.path() / "data" / "settings.txt" / "inside"));
}

TEST_F(UpdateInstall, ABuildFolderCopyIsNeverUpdated) {
    // A program under Target/debug is refused by both install and download_and_install. This
    // happens before any request, work folder or tar call.
    fs::path built = folder_.path() / "Target" / "debug" / "tavelin.exe";
    folder_.write("Target/debug/tavelin.exe", "built");
    context().program_file = [built] { return built; };
    const std::string refusal =
        "This copy runs from the program's build folder, so it can't be updated. To test "
        "updating, copy it into a folder of its own.";
    EXPECT_EQ(install("file new.exe\tnew\n").failure, refusal);
    test::ScopedHttps https;
    EXPECT_EQ(download_and_install(offer_of("x")).failure, refusal);
    EXPECT_TRUE(https.requests().empty());
    EXPECT_EQ(read(built), "built");
    EXPECT_FALSE(exists(built.parent_path() / "update in progress"));
    EXPECT_FALSE(exists(system32() / "tar arguments.txt"));
}

TEST_F(UpdateInstall, AHungUnpackerIsEnded) {
    // A 300 ms limit ends the hanging unpack. The 30 seconds is only a loose bound for the test.
    context().unpack_limit = std::chrono::milliseconds(300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(install("file new.exe\tnew\nhang\n").failure, "The update couldn't be unpacked.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    expect_untouched();
}

TEST_F(UpdateInstall, DownloadAndInstall) {
    const std::string archive = "file new.exe\tfetched\n";
    test::ScopedHttps https;
    https.add_body(200, archive);
    InstallResult result = download_and_install(offer_of(archive));
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_EQ(read(program()), "fetched");

    // One extra byte fails the length check, so nothing is installed.
    https.add_body(200, archive + " ");
    EXPECT_EQ(download_and_install(offer_of(archive)).failure, not_whole);
}

TEST_F(UpdateInstall, OwnFileAndPaths) {
    // No path at all, and a bare name with no folder, each give their own sentence before any
    // unpacking.
    context().program_file = [] { return std::nullopt; };
    EXPECT_EQ(install("x").failure, "This program couldn't find its own file.");
    context().program_file = [] { return fs::path("tavelin.exe"); };
    EXPECT_EQ(install("x").failure, "This program couldn't find its own folder.");

    // ".old" is appended to the whole name, keeping its case.
    EXPECT_EQ(old_file_path(fs::path("a") / "Tavelin.exe"), fs::path("a") / "Tavelin.exe.old");

    EXPECT_EQ(tar_path(), folder_.path() / "windows" / "System32" / "tar.exe");
    test::ScopedEnvironment unset{};
    // Under an empty ScopedEnvironment, tar_path falls back to C:\Windows.
    EXPECT_EQ(tar_path(), platform::path_from_utf8("C:\\Windows") / "System32" / "tar.exe");
}

class UpdateCleanUp : public UpdateInstall {
protected:
    void SetUp() override {
        UpdateInstall::SetUp();
        // start_thread runs the body at once and counts it, and sleep only records each pause.
        // Clean-up therefore finishes inside the call, and its waits can be checked.
        context().start_thread = [this](std::function<void()> body) {
            ++threads_;
            body();
        };
        context().sleep = [this](std::chrono::milliseconds pause) { sleeps_.push_back(pause); };
    }
    int threads_ = 0;
    std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(UpdateCleanUp, NoOldFileNoThread) {
    // With no .old file, the leftover work folder is still removed, without a thread.
    folder_.write("app/update in progress/unpacked/x.exe", "left");
    clean_up_after_update();
    EXPECT_EQ(threads_, 0);
    EXPECT_FALSE(exists(app() / "update in progress"));
    EXPECT_EQ(read(program()), "old program");
}

TEST_F(UpdateCleanUp, DeletesTheOldFile) {
    folder_.write("app/tavelin.exe.old", "previous");
    clean_up_after_update();
    EXPECT_EQ(threads_, 1);
    EXPECT_FALSE(exists(app() / "tavelin.exe.old"));
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(UpdateCleanUp, ALockedFileIsTried20TimesThenLeft) {
    folder_.write("app/tavelin.exe.old", "previous");
    int tries = 0;
    // Every delete fails the same way: 20 tries with a 500 ms pause between each, so 19 pauses,
    // and then the file is left.
    context().delete_file = [&](const fs::path&) {
        ++tries;
        return std::optional<platform::OsError>(platform::make_os_error(32));
    };
    clean_up_after_update();
    EXPECT_EQ(tries, 20);
    EXPECT_EQ(sleeps_, std::vector<std::chrono::milliseconds>(19, std::chrono::milliseconds(500)));
    EXPECT_EQ(read(app() / "tavelin.exe.old"), "previous");
}

TEST_F(UpdateCleanUp, StopsOnceTheFileIsGone) {
    folder_.write("app/tavelin.exe.old", "previous");
    int tries = 0;
    context().delete_file = [&](const fs::path& path) {
        ++tries;
        // After the third try the file is gone though the hook reports failure. The loop stops on
        // the file's absence, after two pauses.
        if (tries == 3) (void)platform::remove_file(path);  // someone else deleted it
        return std::optional<platform::OsError>(platform::make_os_error(32));
    };
    clean_up_after_update();
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(sleeps_.size(), 2u);
}

}  // namespace
}  // namespace tavelin::update
