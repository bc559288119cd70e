/*
 * Tests the HTTPS getter through a ScopedHttps seam that queues answers and records the requests
 * sent; each answer is a status, a list of body pieces and an optional failure. get returns a
 * status, a body and a failure sentence built from the service name, the failing phase and the
 * error code; get_text also replaces ill-formed UTF-8. Also covered: percent encoding, the
 * built-in endpoints and their scoped override, and the guard that fails any test reaching a host
 * beyond loopback.
 */
#include "online/web.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "test_support/loopback_only.h"
#include "test_support/scoped_https.h"

namespace tavelin::web {
namespace {

using platform::HttpsPhase;
using test::HttpsAnswer;
using test::ScopedHttps;

// A loopback address, so the guard lets these requests through to the seam.
const Host site{"127.0.0.1", 443};

// The cap is checked as pieces arrive: 3 + 3 = 6 fits a cap of 6. With a cap of 5, the second
// piece brings the total to 6, so reading stops, status and body are cleared and the too-large
// failure is set.
TEST(Web, TheCapAcceptsExactlyItsSizeAndStopsReadingPastIt) {
    ScopedHttps https;
    https.add(HttpsAnswer{200, {"abc", "def"}, std::nullopt});
    HttpResponse exact = get("the program's website", site, "/a", "Tavelin (update check)", 6);
    ASSERT_TRUE(exact.ok()) << *exact.failure;
    EXPECT_EQ(exact.body, "abcdef");

    https.add(HttpsAnswer{200, {"abc", "def", "never read"}, std::nullopt});
    HttpResponse over = get("the program's website", site, "/a", "Tavelin (update check)", 5);
    EXPECT_EQ(over.failure,
              "The answer from the program's website was far too large, so it was "
              "not used");
    EXPECT_TRUE(over.body.empty());
    EXPECT_EQ(over.status, 0u);
    // Two pieces for the first answer, two for the second: the third never.
    EXPECT_EQ(https.pieces_taken(), 4u);
}

// The status is not judged: 404, 500, 0 and an empty 200 body all count as ok, with status and
// body passed through as received.
TEST(Web, AnyStatusWithItsBodyIsASuccess) {
    ScopedHttps https;
    https.add_body(404, "not here");
    https.add_body(500, "broken");
    https.add(HttpsAnswer{0, {"no status"}, std::nullopt});
    https.add(HttpsAnswer{200, {}, std::nullopt});
    const std::pair<uint32_t, std::string> expected[] = {
        {404, "not here"}, {500, "broken"}, {0, "no status"}, {200, ""}};
    for (const auto& [status, body] : expected) {
        HttpResponse response = get("Open Food Facts", site, "/", "Tavelin/1.0 (a@b.c)", text_cap);
        ASSERT_TRUE(response.ok()) << *response.failure;
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, body);
    }
}

// Every phase is combined with every code. The phase picks the start of the sentence and the code
// picks the reason in brackets. A code without its own reason reads as "Windows error N", even the
// largest 32-bit value. Any failure clears the status and the partial body.
TEST(Web, EachReasonInEachPhase) {
    const std::pair<HttpsPhase, std::string> starts[] = {
        {HttpsPhase::open, "The internet connection could not be started"},
        {HttpsPhase::connect, "The program's website could not be reached"},
        {HttpsPhase::read, "The answer from the program's website could not be read"},
    };
    const std::pair<uint32_t, std::string> reasons[] = {
        {12002, "it took too long to answer"},
        {12007,
         "its address could not be found, so this computer may not be connected to the "
         "internet"},
        {12029,
         "no connection could be made, so this computer may not be connected to the internet"},
        {12030,
         "no connection could be made, so this computer may not be connected to the internet"},
        {12037, "a secure connection could not be made"},
        {12038, "a secure connection could not be made"},
        {12044, "a secure connection could not be made"},
        {12045, "a secure connection could not be made"},
        {12175, "a secure connection could not be made"},
        {12152, "Windows error 12152"},
        {12157, "Windows error 12157"},
        {5, "Windows error 5"},
        {4294967295u, "Windows error 4294967295"},
    };
    ScopedHttps https;
    for (const auto& [phase, start] : starts) {
        for (const auto& [code, reason] : reasons) {
            // A read failure after part of the body drops that part.
            https.add(HttpsAnswer{200, {"part"}, platform::HttpsError{phase, code}});
            HttpResponse response = get("the program's website", site, "/", "x", text_cap);
            EXPECT_EQ(response.failure, start + " (" + reason + ")");
            EXPECT_EQ(response.status, 0u);
            EXPECT_TRUE(response.body.empty());
        }
    }
}

// The service name gets a capital only when it starts the sentence; after "The answer from" it
// stays as given.
TEST(Web, ServiceNamesBeginTheSentenceWithACapital) {
    const std::pair<const char*, const char*> names[] = {
        {"the program's website", "The program's website could not be reached"},
        {"Open Food Facts", "Open Food Facts could not be reached"},
        {"the USDA's FoodData Central", "The USDA's FoodData Central could not be reached"},
    };
    ScopedHttps https;
    for (const auto& [service, start] : names) {
        https.add_failure(HttpsPhase::connect, 12002);
        EXPECT_EQ(get_text(service, site, "/", "x").failure,
                  std::string(start) + " (it took too long to answer)");
        https.add_failure(HttpsPhase::read, 12002);
        EXPECT_EQ(get_text(service, site, "/", "x").failure,
                  std::string("The answer from ") + service +
                      " could not be read (it took too long to answer)");
    }
}

// Host, port, path and user agent reach the seam unchanged; the already encoded path is not
// encoded again.
TEST(Web, TheRequestIsSentAsGiven) {
    ScopedHttps https;
    https.add_body(200, "");
    const Host local{"localhost", 8443};
    (void)get_text("Open Food Facts", local, "/cgi/search.pl?q=caf%C3%A9",
                   "Tavelin/1.0 (me@example.org)");
    auto requests = https.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, "localhost");
    EXPECT_EQ(requests[0].port, 8443);
    EXPECT_EQ(requests[0].path, "/cgi/search.pl?q=caf%C3%A9");
    EXPECT_EQ(requests[0].user_agent, "Tavelin/1.0 (me@example.org)");
}

// Each ill-formed byte becomes the three-byte replacement character, and the status is kept.
TEST(Web, TextAnswersReplaceIllFormedBytes) {
    ScopedHttps https;
    https.add_body(201,
                   "a\xFF"
                   "b");
    HttpResponse text = get_text("the program's website", site, "/", "Tavelin (update check)");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.status, 201u);
    EXPECT_EQ(text.body,
              "a\xEF\xBF\xBD"
              "b");

    // Failures pass through unchanged; so do bytes fetched as bytes.
    https.add_failure(HttpsPhase::connect, 12002);
    EXPECT_EQ(get_text("the program's website", site, "/", "x").failure,
              "The program's website could not be reached (it took too long to answer)");
    https.add_body(200, "a\xFF");
    // Fetched with get and archive_cap, the raw bytes come back untouched.
    EXPECT_EQ(get("the program's website", site, "/", "x", archive_cap).body, "a\xFF");
}

TEST(Web, WithNothingToAnswerNoConnectionIsMade) {
    // An empty queue is answered as a connect failure with the "no connection could be made"
    // reason.
    ScopedHttps https;  // an empty queue, as when nothing listens
    EXPECT_EQ(get_text("the program's website", site, "/", "x").failure,
              "The program's website could not be reached (no connection could be made, so "
              "this computer may not be connected to the internet)");
}

#ifndef _WIN32
// Outside Windows, every request fails at connect with that same reason.
TEST(Web, TheNativeBuildHasNoHttpsClient) {
    HttpResponse response = get_text("Open Food Facts", site, "/", "Tavelin/1.0");
    EXPECT_EQ(response.failure,
              "Open Food Facts could not be reached (no connection could be made, so this "
              "computer may not be connected to the internet)");
}
#endif

// Letters, digits and "-._~" pass through. Every other byte becomes %XX with uppercase hex,
// including space, slash, percent, DEL and NUL. UTF-8 is encoded byte by byte, so é becomes
// %C3%A9.
TEST(Web, PercentEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xC3\xA9 au lait", "caf%C3%A9%20au%20lait"},
        {"a b/c~", "a%20b%2Fc~"},
        {"", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"},
        {"%+&=?#\x7F\x01", "%25%2B%26%3D%3F%23%7F%01"},
        {std::string("\0", 1), "%00"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(percent_encode(text), encoded);
}

// Every built-in host has a name and uses port 443. ScopedEndpoints replaces the endpoints only
// for its scope: the update site's port reads 4 inside the block and returns to its earlier value
// after it.
TEST(Web, TheServicesUsePort443) {
    Endpoints built = built_in_endpoints();
    for (const Host* host :
         {&built.usda, &built.off_search, &built.off_product, &built.update_site}) {
        EXPECT_FALSE(host->name.empty());
        EXPECT_EQ(host->port, 443);
    }
    const Host before = endpoints().update_site;
    {
        test::ScopedEndpoints local(
            {{"localhost", 1}, {"localhost", 2}, {"localhost", 3}, {"localhost", 4}});
        EXPECT_EQ(endpoints().update_site.port, 4);
    }
    EXPECT_EQ(endpoints().update_site.port, before.port);
}

// A request to a built-in address fails the test that sends it and is refused
// before the seam, let alone the network, sees it; loopback passes.
TEST(Web, TestsReachNoHostBeyondThisComputer) {
    ScopedHttps https;  // should the guard fail, the seam still sends nothing
    https.answer_with([](const platform::HttpsRequest&) { return HttpsAnswer::body(200, "here"); });
    // The endpoints seen by tests all point at loopback, so ordinary tests cannot leave this
    // computer.
    Endpoints current = endpoints();
    for (const Host* host :
         {&current.usda, &current.off_search, &current.off_product, &current.update_site})
        EXPECT_TRUE(test::is_loopback(host->name)) << host->name;

    Endpoints built = built_in_endpoints();
    for (const Host* host :
         {&built.usda, &built.off_search, &built.off_product, &built.update_site}) {
        // Failures are captured on this thread only. Each built-in host must cause exactly one
        // nonfatal failure that names the host and port 443 and leaves out the query's key. The
        // call then returns the usual connection failure.
        testing::TestPartResultArray failures;
        HttpResponse response;
        {
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            response = get_text("the USDA's FoodData Central", *host, "/?api_key=SECRET", "x");
        }
        ASSERT_EQ(failures.size(), 1) << host->name;
        const testing::TestPartResult& failure = failures.GetTestPartResult(0);
        EXPECT_TRUE(failure.nonfatally_failed());
        EXPECT_NE(std::string(failure.message()).find("request to " + host->name + " (port 443)"),
                  std::string::npos)
            << failure.message();
        EXPECT_EQ(std::string(failure.message()).find("SECRET"), std::string::npos);
        EXPECT_EQ(response.failure,
                  "The USDA's FoodData Central could not be reached (no connection could be "
                  "made, so this computer may not be connected to the internet)");
    }
    // None of the refused requests reached the seam.
    EXPECT_TRUE(https.requests().empty());

    // Each loopback spelling passes the guard and gets the handler's answer, so the seam records
    // three requests.
    for (const char* local : {"127.0.0.1", "localhost", "::1"}) {
        HttpResponse response = get_text("Open Food Facts", Host{local, 8443}, "/", "x");
        EXPECT_EQ(response.body, "here") << local;
    }
    EXPECT_EQ(https.requests().size(), 3u);
}

}  // namespace
}  // namespace tavelin::web
