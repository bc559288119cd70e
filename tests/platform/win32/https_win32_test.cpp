// The WinHTTP transport under Wine, against the local servers that
// https_test_server.py starts outside Wine (ctest runs the Windows tests
// through it). Certificate checks stay on: the test trusts its own CA by
// adding it to the throw-away prefix's Root store. On Windows these skip.
#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "online/web.h"
#include "platform/platform.h"
#include "platform/win32/local_https_server.h"

namespace tavelin::web {
namespace {

using test::server_facts;
using test::trust;
using test::under_wine;

// Reads the server facts and sets up trust once per suite, so each test only has to skip or check
// the stored trust error.
class HttpsWin32 : public testing::Test {
protected:
    // Runs once before any test. It adds the CA to the Root store only under Wine and only when
    // the server facts are present. Any error text is kept in trust_error_ so that SetUp can fail
    // each test with it.
    static void SetUpTestSuite() {
        facts_ = server_facts();
        if (!under_wine() || facts_.empty()) return;
        trust_error_ = trust(facts_["ca"]);
    }

    // The skips come before the assert, so on Windows or outside ctest the tests skip rather than
    // fail on an empty trust_error_.
    void SetUp() override {
        if (!under_wine()) GTEST_SKIP() << "only under Wine, with its throw-away prefix";
        if (facts_.empty()) GTEST_SKIP() << "no local test server (run through ctest)";
        ASSERT_EQ(trust_error_, "");
    }

    // Builds a localhost host from the named port fact. For a missing name, operator[] inserts an
    // empty string, and std::stoi then throws.
    static Host host(const char* which) {
        return Host{"localhost", static_cast<uint16_t>(std::stoi(facts_[which]))};
    }

    // Static so that SetUpTestSuite fills these once and every test of the suite reads the same
    // values.
    static inline std::map<std::string, std::string> facts_;
    static inline std::string trust_error_;
};

// Used as the first argument of each request; it is the name that appears at the start of each
// failure sentence.
constexpr const char* site = "the program's website";

TEST_F(HttpsWin32, AnswersWithBodiesWhateverTheStatus) {
    HttpResponse hello = get_text(site, host("port"), "/hello", "Tavelin (update check)");
    ASSERT_TRUE(hello.ok()) << *hello.failure;
    EXPECT_EQ(hello.status, 200u);
    EXPECT_EQ(hello.body, "Hello from the test server");

    // The last argument of get is a byte cap. A 404 is still ok(), with its status and body, so an
    // HTTP error status is not a failure.
    HttpResponse missing = get(site, host("port"), "/nothing", "Tavelin (update check)", 100);
    ASSERT_TRUE(missing.ok()) << *missing.failure;
    EXPECT_EQ(missing.status, 404u);
    EXPECT_EQ(missing.body, "No such page here");
}

TEST_F(HttpsWin32, TheRequestLineAndUserAgentAsSent) {
    HttpResponse echo = get_text("Open Food Facts", host("port"), "/echo?q=caf%C3%A9%20au",
                                 "Tavelin/1.0 (me@example.org)");
    ASSERT_TRUE(echo.ok()) << *echo.failure;
    EXPECT_EQ(echo.body, "GET /echo?q=caf%C3%A9%20au HTTP/1.1\nTavelin/1.0 (me@example.org)");
}

TEST_F(HttpsWin32, TheCapHolds) {
    // The cap is inclusive: a cap of 300000 accepts a 300000-byte body, and a cap of 299999
    // refuses the same body with the size sentence.
    HttpResponse exact = get(site, host("port"), "/size/300000", "Tavelin (update check)", 300000);
    ASSERT_TRUE(exact.ok()) << *exact.failure;
    EXPECT_EQ(exact.body.size(), 300000u);
    HttpResponse over = get(site, host("port"), "/size/300000", "Tavelin (update check)", 299999);
    EXPECT_EQ(over.failure,
              "The answer from the program's website was far too large, so it was not used");
}

TEST_F(HttpsWin32, FailuresOfTheConnection) {
    struct Case {
        const char* port;
        const char* path;
        const char* sentence;
    };
    // Each case names a port fact, a path and the exact failure sentence. The numbered cases carry
    // the WinHTTP error code in the text.
    const Case cases[] = {
        // A certificate from another CA is refused.
        {"foreign", "/hello", "The program's website could not be reached (Windows error 12157)"},
        {"closed", "/hello",
         "The program's website could not be reached (no connection could be made, so this "
         "computer may not be connected to the internet)"},
        // A redirect to plain http:// is not followed.
        {"port", "/redirect", "The program's website could not be reached (Windows error 12156)"},
        {"port", "/not-http", "The program's website could not be reached (Windows error 12152)"},
    };
    // The port and path are streamed into the message so that a failing case shows which row it
    // was.
    for (const Case& c : cases) {
        HttpResponse response = get_text(site, host(c.port), c.path, "Tavelin (update check)");
        EXPECT_EQ(response.failure, c.sentence) << c.port << c.path;
    }
    // The server counts the connections that reach its plain listener. A body of "0" shows the
    // redirect case above never opened one.
    HttpResponse count = get_text(site, host("port"), "/plain-connections", "x");
    ASSERT_TRUE(count.ok()) << *count.failure;
    EXPECT_EQ(count.body, "0") << "the plain listener got a connection";
}

}  // namespace
}  // namespace tavelin::web
