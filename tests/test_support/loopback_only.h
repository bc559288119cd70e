// Keeps every HTTPS request of a test run on this computer: the services
// point at loopback, and a request to any other host is refused before
// anything is sent, the seam's requests included, and fails the test that
// sent it. So a built-in address can never be reached from a test.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "online/web.h"
#include "platform/platform.h"

namespace tavelin::test {

inline bool is_loopback(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// Called once by the tests' main, before any test runs; stays for the run.
inline void keep_requests_on_loopback() {
    web::endpoints() = web::Endpoints{
        {"127.0.0.1", 443}, {"127.0.0.1", 443}, {"127.0.0.1", 443}, {"127.0.0.1", 443}};
    platform::overrides().https_guard =
        [](const platform::HttpsRequest& request) -> std::optional<platform::HttpsError> {
        if (is_loopback(request.host)) return std::nullopt;
        // The path is left out: a food-service key may travel in it.
        ADD_FAILURE() << "A test sent an HTTPS request to " << request.host << " (port "
                      << request.port
                      << "), which is not this computer. Answer it through ScopedHttps or "
                         "point the service at a local server.";
        return platform::HttpsError{platform::HttpsPhase::connect, platform::https_cannot_connect};
    };
}

}  // namespace tavelin::test
