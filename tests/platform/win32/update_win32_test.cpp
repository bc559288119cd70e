// The whole update under Wine: the check and the download from the local
// HTTPS server (serving files this test writes), then the install through
// our tar.exe stand-in (Wine has no tar.exe) with CreateProcessW.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "online/sha256.h"
#include "online/update.h"
#include "platform/platform.h"
#include "platform/win32/local_https_server.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::update {
namespace {

namespace fs = std::filesystem;

// The whole update runs against the local server: check, download, then install with tar.exe.
TEST(UpdateWin32, CheckDownloadAndInstallFromTheSite) {
    if (!test::under_wine()) GTEST_SKIP() << "only under Wine, with its throw-away prefix";
    std::map<std::string, std::string> facts = test::server_facts();
    if (facts.empty()) GTEST_SKIP() << "no local test server (run through ctest)";
    // The CA must be trusted before any HTTPS request is made to the local server.
    ASSERT_EQ(test::trust(facts["ca"]), "");

    test::ScopedWorkFolder folder;
    // facts["files"] is the folder the local server serves files from; the archive and update.txt
    // are written there.
    fs::path site = platform::path_from_utf8(facts["files"]);
    const std::string archive =
        "file Tavelin 1.4/NEW.EXE\tthe new program\n"
        "file Tavelin 1.4/README.txt\tnew readme\n";
    std::string digest;
    // update.txt carries the archive's real size and its SHA-256 as lower-case hex.
    hex_lower(sha256::digest(archive), digest);
    ASSERT_FALSE(platform::write_file(site / "update 44.zip", archive,
                                      platform::WriteMode::truncate, false));
    // The update number 44 is above the 43 passed to check_for_update below, so the check gives an
    // offer.
    std::string info =
        "Tavelin update information\r\nNumber: 44\r\nName: 1.4\r\nZip: update "
        "44.zip\r\nSize: " +
        std::to_string(archive.size()) + "\r\nSHA-256: " + digest +
        "\r\n\r\nBeta 44 - Version 1.4 - January\r\nFaster.\r\n";
    ASSERT_FALSE(
        platform::write_file(site / "update.txt", info, platform::WriteMode::truncate, false));

    // tar.exe goes under a SystemRoot made in the work folder. ScopedEnvironment points SystemRoot
    // there for this test only.
    fs::create_directories(folder.path() / "windows" / "System32");
    fs::copy_file(platform::path_from_utf8(TAVELIN_TEST_TAR),
                  folder.path() / "windows" / "System32" / "tar.exe");
    folder.write("my programs/Tavelin/Tavelin.exe", "the old program");
    test::ScopedEnvironment environment{
        {"SystemRoot", platform::path_to_utf8(folder.path() / "windows")}};
    fs::path program = folder.path() / "my programs" / "Tavelin" / "Tavelin.exe";
    // program_file is replaced so that the install works on the copy in the work folder.
    context().program_file = [program] { return program; };
    // Only the fourth host is set, and it points at the local server's port.
    test::ScopedEndpoints endpoints{web::Endpoints{
        {}, {}, {}, web::Host{"localhost", static_cast<uint16_t>(std::stoi(facts["port"]))}}};

    CheckResult check = check_for_update(43, false);
    ASSERT_TRUE(check.offer) << check.failure.value_or("nothing newer");
    // The changes text drops the "Beta 44 - " prefix and the CRLF line ends of update.txt.
    EXPECT_EQ(check.offer->changes, "Version 1.4 - January\nFaster.");
    InstallResult result = download_and_install(*check.offer);
    // context() is reset before the asserts, so a failing ASSERT does not return and leave
    // program_file pointing at the work folder.
    context() = Context{};
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_EQ(folder.read("my programs/Tavelin/Tavelin.exe"), "the new program");
    // The old program is kept beside the new one with a .old suffix, and the "update in progress"
    // marker is gone after a finished install.
    EXPECT_EQ(folder.read("my programs/Tavelin/Tavelin.exe.old"), "the old program");
    EXPECT_EQ(folder.read("my programs/Tavelin/README.txt"), "new readme");
    EXPECT_FALSE(folder.exists("my programs/Tavelin/update in progress"));

    // A file the site does not have.
    UpdateInfo missing = *check.offer;
    // A name the server does not have gives the 404 sentence.
    missing.archive_name = "update-45.zip";
    EXPECT_EQ(download_update(missing).failure,
              "The website couldn't send the update (it answered with code 404). Please try "
              "again later.");
}

}  // namespace
}  // namespace tavelin::update
