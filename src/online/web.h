// One HTTPS GET at a time: the status and the body, or one sentence saying
// why nothing came. Status codes are never judged here. Requests go through
// platform::https_get (tests answer them through platform::overrides().https).
// No address is ever logged or shown: the food-service key travels in one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin {

// The result of one GET: the status (0 when the service could not report it)
// and the body, or a failure sentence without a final full stop.
struct HttpResponse {
    uint32_t status = 0;
    std::string body;                    // bytes for web::get, UTF-8 for web::get_text
    std::optional<std::string> failure;  // set when nothing came

    bool ok() const { return !failure; }
};

namespace web {

inline constexpr uint64_t text_cap = 20'000'000;
inline constexpr uint64_t archive_cap = 100'000'000;

// A service's host; the port is 443 except in tests against a local server.
struct Host {
    std::string name;
    uint16_t port = 443;
};

// Where each service lives, from the build settings.
struct Endpoints {
    Host usda;         // FoodData Central's search interface
    Host off_search;   // Open Food Facts' search
    Host off_product;  // Open Food Facts' products
    Host update_site;  // the program's update site
};

// The process-wide record; tests point it at their own server for a while.
Endpoints& endpoints();

// The record the build settings give.
Endpoints built_in_endpoints();

// Fetches `path` (with its query, already percent-encoded) from the host.
// `service` names it in failure sentences ("the program's website"). A body
// longer than `cap` bytes stops the reading at once and fails.
[[nodiscard]] HttpResponse get(std::string_view service, const Host& host, std::string_view path,
                               std::string_view user_agent, uint64_t cap);

// get with the text cap; the body becomes UTF-8 text, each ill-formed
// sequence replaced by U+FFFD.
[[nodiscard]] HttpResponse get_text(std::string_view service, const Host& host,
                                    std::string_view path, std::string_view user_agent);

// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case
// hexadecimal digits.
[[nodiscard]] std::string percent_encode(std::string_view text);

// "{start} ({reason})" with the reason for a Windows error code.
[[nodiscard]] std::string explain_error(std::string_view start, uint32_t code);

}  // namespace web
}  // namespace tavelin
