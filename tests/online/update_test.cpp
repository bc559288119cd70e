/*
 * Tests the update module in three parts: parsing the update information file into an UpdateInfo,
 * numbering change-log headings and slicing the log between builds, and the check that fetches the
 * file and offers, downloads or does nothing. The parse tests pass literal texts and compare
 * fields. The check tests queue answers on a ScopedHttps seam, point the update site at localhost,
 * and point the program file into a ScopedWorkFolder through the global context(). TearDown resets
 * context(), so each test starts clean. The worker test reads the shared result slot under its
 * lock.
 */
#include "online/update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/utf8.h"
#include "online/sha256.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::update {
namespace {

// Two 64-character digests, each made of one repeated hex digit, so a test can tell which record's
// digest was chosen; 64 is the length the parser accepts, since the table below rejects 63 and 65
// characters.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');

// A complete update.txt: build 44 and a beta 45, with notes.
std::string info_file(std::string extra_header = "") {
    // extra_header goes after the beta fields and before the blank line that ends the header, so
    // tests can add keys or repeat them; everything after that blank line becomes the notes.
    return "Tavelin update information\n"
           "Number: 44\nName: 1.4\nZip: update-44.zip\nSize: 1000\nSHA-256: " +
           digest_a +
           "\n"
           "Beta Number: 45\nBeta Zip: beta-45.zip\nBeta Size: 2000\nBeta SHA-256: " +
           digest_b + "\n" + extra_header + "\nVersion 1.4 - Jan\nx\n";
}

// With betas off, only the main record's fields are taken. changes stays empty after parsing
// alone; EachOutcome shows check_for_update filling it.
TEST(UpdateInfo, ReadsTheHeaderAndNotes) {
    std::optional<UpdateInfo> info = parse_update_info(info_file(), false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "1.4");
    EXPECT_EQ(info->archive_name, "update-44.zip");
    EXPECT_EQ(info->sha256, digest_a);
    EXPECT_EQ(info->size, 1000u);
    EXPECT_EQ(info->build_number, 44u);
    EXPECT_EQ(info->notes, "Version 1.4 - Jan\nx\n");
    EXPECT_EQ(info->changes, "");
}

// Each row is either readable, with its expected size, or unreadable, so one table pins the
// grammar of the header.
TEST(UpdateInfo, FileRulesTable) {
    const std::string hash = "SHA-256: " + digest_a + "\n";
    const std::string rest = "Zip: u.zip\nNumber: 44\n";
    struct Case {
        std::string text;
        bool readable;
        // Compared only for rows that are expected to parse.
        uint64_t size = 0;  // when readable
    };
    // The rows show these rules. The heading line may carry trailing spaces but must match case.
    // Leading byte-order marks, even two of them, and CR LF are accepted. The header must end at a
    // blank line and must start on the first line. Size takes an optional plus and no commas, and
    // must fit in 64 bits; Number must fit in 32 bits and rejects a minus or a bare plus. A later
    // bad value unsets a field read earlier. A line without a colon is ignored. An empty Zip is
    // rejected, as is a digest that is too short, too long or not hex.
    const std::vector<Case> cases = {
        {"Tavelin update information \n" + hash + rest + "Size: 7\n\nnotes", true, 7},
        {"tavelin update information\n" + hash + rest + "Size: 7\n\nnotes", false},
        // Byte-order marks and CR LF.
        {"\xEF\xBB\xBF\xEF\xBB\xBFTavelin update information\r\n" + hash + rest +
             "Size: 7\r\n\r\nnotes",
         true, 7},
        // No blank line; a blank line first.
        {"Tavelin update information\n" + hash + rest + "Size: 7\n", false},
        {"\n\nTavelin update information\n" + hash + rest + "Size: 7\n\nnotes", false},
        {"\nTavelin update information\n" + hash + rest + "Size: 7\n\nnotes", false},
        // Number widths and grammar.
        {"Tavelin update information\n" + hash + rest + "Size: 1,000\n\n", false},
        {"Tavelin update information\n" + hash + rest + "Size: +1000\n\n", true, 1000},
        {"Tavelin update information\n" + hash + rest + "size: 18446744073709551615\n\n", true,
         18446744073709551615u},
        {"Tavelin update information\n" + hash + rest + "Size: 18446744073709551616\n\n", false},
        {"Tavelin update information\n" + hash + "Zip: u.zip\nSize: 7\nNumber: 4294967296\n\n",
         false},
        {"Tavelin update information\n" + hash + "Zip: u.zip\nSize: 7\nNumber: -4\n\n", false},
        {"Tavelin update information\n" + hash + "Zip: u.zip\nSize: 7\nNumber: +\n\n", false},
        // A later bad value unsets the field.
        {"Tavelin update information\n" + hash + rest + "Size: 1000\nSize: x\n\n", false},
        // Keys: only these spellings count.
        {"Tavelin update information\n" + hash + rest + "SIZE: 7\n\n", false},
        {"Tavelin update information\n" + hash + "zip: u.zip\nnumber: 44\nSize: 7\n\n", false},
        {"Tavelin update information\nsha-256: " + digest_a + "\n" + rest + "Size: 7\n\n", false},
        {"Tavelin update information\n" + hash + rest + "Size 7\nSize:7\n\n", true, 7},
        // Digests: length and digits.
        {"Tavelin update information\nSHA-256: " + digest_a.substr(1) + "\n" + rest + "Size: 7\n\n",
         false},
        {"Tavelin update information\nSHA-256: " + digest_a + "a\n" + rest + "Size: 7\n\n", false},
        {"Tavelin update information\nSHA-256: g" + digest_a.substr(1) + "\n" + rest +
             "Size: 7\n\n",
         false},
        {"Tavelin update information\n" + hash + "Zip:\nNumber: 44\nSize: 7\n\n", false},
    };
    // The text is streamed on failure so the failing row can be found; size is compared only when
    // both sides expect success, so a row with the wrong readability reports just once.
    for (const Case& c : cases) {
        std::optional<UpdateInfo> info = parse_update_info(c.text, false);
        EXPECT_EQ(info.has_value(), c.readable) << c.text;
        if (info && c.readable) {
            EXPECT_EQ(info->size, c.size) << c.text;
        }
    }
}

// Uppercase hex in the digest is stored lowercase. With no Name key the name falls back to "beta"
// plus the build number, and notes need no trailing newline.
TEST(UpdateInfo, NamesAndDigestCase) {
    std::string upper = "Tavelin update information\nSHA-256: " + std::string(64, 'C') +
                        "\nZip: u.zip\nNumber: 44\nSize: 7\n\nnotes";
    std::optional<UpdateInfo> info = parse_update_info(upper, false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sha256, std::string(64, 'c'));
    EXPECT_EQ(info->name, "beta 44");  // no name given
    EXPECT_EQ(info->notes, "notes");
}

// The name and the notes are shown: a NUL would end them in the window, and
// other controls show as boxes or nothing. The notes keep their lines.
TEST(UpdateInfo, ControlCharactersNeverReachTheWindow) {
    using namespace std::string_literals;
    // name_line is appended as a header line after the record's own "Name: 1.4", so the later
    // value is the one read. The rows show that each control character in a name becomes a space,
    // runs of spaces collapse to one, and the ends are trimmed. For example, "1.4\0 final" becomes
    // "1.4 final". A name left empty falls back to "beta 44".
    struct Case {
        std::string name_line;
        std::string name;
    };
    const Case cases[] = {
        {"Name: 1.4\0 final"s, "1.4 final"},
        {"Name: 1.4\tfinal", "1.4 final"},
        {"Name: \0"s, "beta 44"},
        {"Name: \x01\x1B\t\x7F\xC2\x85", "beta 44"},
        {"Name: \0 1.4 \0"s, "1.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_line);
        std::optional<UpdateInfo> info = parse_update_info(info_file(c.name_line + "\n"), false);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->name, c.name);
    }

    // In the notes, control characters such as NUL and ESC are removed rather than replaced, while
    // tab stays. CR LF becomes LF, so the blank line survives as "\n\n".
    std::optional<UpdateInfo> info = parse_update_info(
        "Tavelin update information\r\nNumber: 44\r\nZip: u.zip\r\nSize: 7\r\nSHA-256: " +
            digest_a + "\r\n\r\nVersion 1.4 - Jan\r\n\0- fixed\x1B[0m a\tcrash\r\n\r\nx\n"s,
        false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->notes, "Version 1.4 - Jan\n- fixed[0m a\tcrash\n\nx\n");
    // The only heading gets build 1 when headings are numbered from the bottom, so the range 0 to
    // 44 takes the whole log; the result loses its final newline.
    EXPECT_EQ(change_log_between(info->notes, 0, 44),
              "Version 1.4 - Jan\n- fixed[0m a\tcrash\n\nx");
}

TEST(UpdateInfo, BetasAndTheMainRecord) {
    // With betas on, every row offers the beta record's build. "Beta: N" and "Beta Newest beta: N"
    // set the beta's build. "Newest beta: N" without the prefix sets the main record's build, and
    // a later Number overrides it. The main record must still be complete when betas are on: a bad
    // Size makes the whole file unreadable.
    struct Case {
        std::string extra;
        bool betas;
        uint32_t offered;  // 0: unreadable
    };
    const std::vector<Case> cases = {
        {"", true, 45},
        {"", false, 44},
        {"Beta: 44\n", true, 44},  // a plain "Beta" key sets the beta's build
        {"Beta: 46\n", true, 46},
        {"Beta  Number: 47\n", true, 45},  // two spaces: ignored
        {"Newest beta: 46\n", false, 46},  // without the prefix: the main record
        {"Newest beta: 46\nNumber: 43\n", true, 45},
        {"Beta Newest beta: 48\n", true, 48},
        {"Size: x\n", true, 0},  // an incomplete main record, beta complete
    };
    for (const Case& c : cases) {
        std::optional<UpdateInfo> info = parse_update_info(info_file(c.extra), c.betas);
        if (c.offered == 0) {
            EXPECT_FALSE(info) << c.extra;
        } else {
            ASSERT_TRUE(info) << c.extra;
            EXPECT_EQ(info->build_number, c.offered) << c.extra << c.betas;
        }
    }
    // With betas on, every field comes from the Beta-prefixed keys. With no Beta Name, the name
    // falls back to "beta" plus the beta's build.
    std::optional<UpdateInfo> beta = parse_update_info(info_file(), true);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->name, "beta 45");
    EXPECT_EQ(beta->archive_name, "beta-45.zip");
    EXPECT_EQ(beta->sha256, digest_b);
    EXPECT_EQ(beta->size, 2000u);
}

TEST(UpdateInfo, LfNewlines) {
    // Only CR LF pairs become LF and a lone CR stays: in "\r\r\n" the first CR is kept and the
    // pair after it becomes LF.
    EXPECT_EQ(lf_newlines("a\r\nb\rc\r\r\n\n"), "a\nb\rc\r\n\n");
}

// ---- The change log ----

const std::string six_lines =
    "Version 1.4 - Jan\nx\nBeta 44 - Version 1.4 beta 2 - Dec\ny\nVersion 1.3 - Nov\nz\n";

// Here the bottom Version heading is build 1, the Beta heading states its own build (44), and the
// Version heading above the beta takes one more (45). line is the heading's line index. A beta
// heading's text drops its "Beta 44 - " prefix.
TEST(ChangeLog, HeadingsAreNumberedFromTheBottom) {
    std::vector<ChangeLogHeading> headings = number_headings(six_lines);
    ASSERT_EQ(headings.size(), 3u);
    EXPECT_EQ(headings[0].build_number, 45u);
    EXPECT_EQ(headings[0].line, 0u);
    EXPECT_EQ(headings[1].build_number, 44u);
    EXPECT_EQ(headings[1].text, "Version 1.4 beta 2 - Dec");
    EXPECT_EQ(headings[1].line, 2u);
    EXPECT_EQ(headings[2].build_number, 1u);

    // The range excludes the lower build and includes the upper: (1, 45] takes the headings for 45
    // and 44 but not 1. A beta heading appears as its text without the prefix, and (45, max] is
    // empty.
    EXPECT_EQ(change_log_between(six_lines, 1, 45),
              "Version 1.4 - Jan\nx\nVersion 1.4 beta 2 - Dec\ny");
    EXPECT_EQ(change_log_between(six_lines, 44, 4294967295u), "Version 1.4 - Jan\nx");
    EXPECT_EQ(change_log_between(six_lines, 45, 4294967295u), "");
    EXPECT_EQ(change_log_between("Version 1.0 - a\r\nfirst\r\n", 0, 1), "Version 1.0 - a\nfirst");

    // The name is the heading text up to " - " with its first letter lowercased. A build with no
    // heading (7) falls back to "beta 7", and a beta heading with no version in it gives "beta 9".
    EXPECT_EQ(version_name_in_log(six_lines, 45), "version 1.4");
    EXPECT_EQ(version_name_in_log(six_lines, 44), "version 1.4 beta 2");
    EXPECT_EQ(version_name_in_log(six_lines, 1), "version 1.3");
    EXPECT_EQ(version_name_in_log(six_lines, 7), "beta 7");
    EXPECT_EQ(version_name_in_log("Beta 9 - fixes\n", 9), "beta 9");
}

TEST(ChangeLog, WhatIsAHeading) {
    struct Case {
        const char* line;
        bool heading;
        const char* text;
        uint32_t build;
    };
    // The rows show that a heading may not start with a space and needs " - " after a Version
    // heading. A beta heading needs a capital B and a number that fits in 32 bits, and it allows a
    // plus sign and extra spaces. A beta line with no " - " keeps the whole line as its text.
    const Case cases[] = {
        {" Version 1.4 - Jan", false, "", 0},
        {"Version 1.4 Jan", false, "", 0},
        {"Version 1.4 -Jan", false, "", 0},
        {"Beta 44 - Version 1.4", true, "Version 1.4", 44},
        {"Beta  +44 -fixes", true, "Beta  +44 -fixes", 44},
        {"Beta - Version 1", false, "", 0},
        {"Beta 4x - Version 1", false, "", 0},
        {"Beta 4294967296 - Version 1", false, "", 0},
        {"Beta 44", false, "", 0},
        {"beta 44 - Version 1", false, "", 0},
    };
    for (const Case& c : cases) {
        std::optional<ChangeLogHeading> heading = parse_heading(c.line, 0);
        ASSERT_EQ(heading.has_value(), c.heading) << c.line;
        if (!heading) continue;
        EXPECT_EQ(heading->text, c.text) << c.line;
        // The build is compared only for beta headings, because version headings get their numbers
        // from their position in number_headings.
        if (heading->kind == ChangeLogHeading::Kind::beta) {
            EXPECT_EQ(heading->build_number, c.build) << c.line;
        }
    }
}

// ---- The check ----

class UpdateCheck : public testing::Test {
protected:
    // Puts the program inside the work folder's app folder, so changes_since looks for the change
    // log there, and automatic mode sees a path that is not a target/release build folder.
    void SetUp() override {
        context().program_file = [this] { return folder_.path() / "app" / "tavelin.exe"; };
    }
    // context() is global, so resetting it keeps one test's program_file and notify from reaching
    // the next test.
    void TearDown() override { context() = Context{}; }

    test::ScopedWorkFolder folder_;
    test::ScopedHttps https_;
    // Only the fourth host, the update site, is set, so every check goes to localhost:8443.
    test::ScopedEndpoints endpoints_{web::Endpoints{{}, {}, {}, {"localhost", 8443}}};
};

// Each check uses one queued answer, in order. A connect failure gives cannot_reach. A 404, even
// with a good body, gives unreadable_information, and so does a record without zip, size and
// digest. An equal build gives neither offer nor failure. A newer build (46 over 44) carries the
// change-log slice (44, 46], here only the heading for 45.
TEST_F(UpdateCheck, EachOutcome) {
    https_.add_failure(platform::HttpsPhase::connect, 12007);
    EXPECT_EQ(check_for_update(43, false).failure, cannot_reach);

    https_.add_body(404, info_file());
    EXPECT_EQ(check_for_update(43, false).failure, unreadable_information);

    https_.add_body(200, "Tavelin update information\nNumber: 44\n\n");
    EXPECT_EQ(check_for_update(43, false).failure, unreadable_information);

    https_.add_body(200, info_file());
    CheckResult equal = check_for_update(44, false);
    EXPECT_FALSE(equal.offer);
    EXPECT_FALSE(equal.failure);

    https_.add_body(200,
                    "Tavelin update information\nNumber: 46\nZip: u.zip\nSize: 9\n"
                    "SHA-256: " +
                        digest_a + "\n\n" + six_lines);
    CheckResult newer = check_for_update(44, false);
    ASSERT_TRUE(newer.offer);
    EXPECT_EQ(newer.offer->build_number, 46u);
    EXPECT_EQ(newer.offer->changes, "Version 1.4 - Jan\nx");

    std::vector<platform::HttpsRequest> requests = https_.requests();
    // Five checks make five requests, each a single fetch of /tvx/update.txt with the fixed user
    // agent.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].host, "localhost");
    EXPECT_EQ(requests[0].port, 8443);
    EXPECT_EQ(requests[0].path, "/tvx/update.txt");
    EXPECT_EQ(requests[0].user_agent, "Tavelin (update check)");
}

// In ask mode, an offer whose build equals the skipped build (44) gives nothing, while a different
// skipped build (45) lets the offer through. A running build equal to the offered one gives
// nothing. Modes off and unset send no request at all.
TEST_F(UpdateCheck, AskFirstHonoursTheSkippedBuild) {
    using Kind = UpdateCheckResult::Kind;
    https_.answer_with(
        [](const platform::HttpsRequest&) { return test::HttpsAnswer::body(200, info_file()); });
    EXPECT_EQ(background_check(UpdatesMode::ask, 43, 44, false).kind, Kind::nothing);
    UpdateCheckResult offer = background_check(UpdatesMode::ask, 43, 45, false);
    EXPECT_EQ(offer.kind, Kind::offer);
    EXPECT_EQ(offer.offer.build_number, 44u);
    EXPECT_EQ(background_check(UpdatesMode::ask, 44, std::nullopt, false).kind, Kind::nothing);
    EXPECT_EQ(background_check(UpdatesMode::off, 43, std::nullopt, false).kind, Kind::nothing);
    EXPECT_EQ(background_check(UpdatesMode::unset, 43, std::nullopt, false).kind, Kind::nothing);
    EXPECT_EQ(https_.requests().size(), 3u) << "off and unset ask nothing";
}

// Builds an update file whose Size and lowercase hex digest match the given bytes, so a download
// passes the check only for exactly those bytes.
std::string info_for(std::string_view archive) {
    std::string digest;
    hex_lower(sha256::digest(archive), digest);
    return "Tavelin update information\nNumber: 44\nZip: update-44.zip\nSize: " +
           std::to_string(archive.size()) + "\nSHA-256: " + digest + "\n\nnotes";
}

// Automatic mode downloads the archive even when its build is the skipped one, and returns the
// bytes and the build.
TEST_F(UpdateCheck, AutomaticDownloadsEvenASkippedBuild) {
    using Kind = UpdateCheckResult::Kind;
    const std::string archive = "archive bytes";
    https_.add_body(200, info_for(archive));
    https_.add_body(200, archive);
    UpdateCheckResult downloaded = background_check(UpdatesMode::automatic, 43, 44, false);
    EXPECT_EQ(downloaded.kind, Kind::downloaded);
    EXPECT_EQ(downloaded.archive, archive);
    EXPECT_EQ(downloaded.downloaded_build, 44u);

    // A failed download gives nothing.
    https_.add_body(200, info_for(archive));
    // The size is the same but one byte differs, so only the digest can reject it; the result is
    // nothing, and both requests are still made.
    https_.add_body(200, "archive byteS");
    EXPECT_EQ(background_check(UpdatesMode::automatic, 43, std::nullopt, false).kind,
              Kind::nothing);
    EXPECT_EQ(https_.requests().size(), 4u);
}

// With the program under target/release, automatic mode fetches only the information file and
// makes no archive request.
TEST_F(UpdateCheck, AutomaticInABuildFolderFetchesNoArchive) {
    context().program_file = [this] {
        return folder_.path() / "target" / "release" / "tavelin.exe";
    };
    https_.add_body(200, info_for("x"));
    https_.add_body(200, "x");
    EXPECT_EQ(background_check(UpdatesMode::automatic, 43, std::nullopt, false).kind,
              UpdateCheckResult::Kind::nothing);
    EXPECT_EQ(https_.requests().size(), 1u);
}

TEST_F(UpdateCheck, TheWorkerReplacesAnUntakenResultThenNotifies) {
    (void)take_result();
    // An untaken result that the worker's result must replace.
    put_result(UpdateCheckResult{UpdateCheckResult::Kind::downloaded, {}, "old", 40});
    std::vector<uintptr_t> notified;
    bool filled_first = false;
    // notify runs after the slot is filled: the callback reads the slot under its lock to prove
    // that order.
    context().notify = [&](uintptr_t window) {
        notified.push_back(window);
        std::lock_guard guard(result_slot().lock);
        filled_first = result_slot().result.has_value();
    };
    https_.add_body(200, info_file());
    update_check_thread(UpdatesMode::ask, 43, std::nullopt, false, 0x1234);
    EXPECT_EQ(notified, std::vector<uintptr_t>{0x1234});
    EXPECT_TRUE(filled_first);
    std::optional<UpdateCheckResult> taken = take_result();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, UpdateCheckResult::Kind::offer);
    EXPECT_EQ(taken->offer.build_number, 44u);
    EXPECT_FALSE(take_result()) << "taking empties the slot";
}

// Without the file, and for a build with no newer heading (45), changes_since returns the
// missing-file message. version_name_of_build still falls back to "beta N". The file may start
// with a byte-order mark and use CR LF. A single byte that isn't UTF-8 makes the whole file count
// as missing. With no program file, read_change_log returns an empty string.
TEST_F(UpdateCheck, ChangesSinceReadsTheProgramsChangeLog) {
    const std::string missing =
        "The change log for this version couldn't be found. It is the file Change log.txt in "
        "this program's folder.";
    EXPECT_EQ(changes_since(1), missing);
    EXPECT_EQ(version_name_of_build(45), "beta 45");
    folder_.write("app/Change log.txt", "\xEF\xBB\xBF" + utf8::to_crlf(six_lines));
    EXPECT_EQ(changes_since(1), "Version 1.4 - Jan\nx\nVersion 1.4 beta 2 - Dec\ny");
    EXPECT_EQ(changes_since(45), missing);
    EXPECT_EQ(version_name_of_build(44), "version 1.4 beta 2");
    folder_.write("app/Change log.txt", "Version 1.4 - Jan\n\xFF\n");
    EXPECT_EQ(changes_since(1), missing) << "not UTF-8";
    context().program_file = [] { return std::nullopt; };
    EXPECT_EQ(read_change_log(), "");
}

}  // namespace
}  // namespace tavelin::update
