/*
 * Makes single HTTPS GETs through platform::https_get, collecting the body piece by piece and
 * stopping once it passes a byte cap. Failures become one sentence that names the service and, for
 * a system error code, gives a plain-language reason. The file also holds the process-wide
 * endpoint record and the percent-encoding used to build request paths.
 */
#include "online/web.h"

#include "build_settings.h"
#include "foundation/text_format.h"
#include "foundation/utf8.h"
#include "platform/platform.h"

namespace tavelin::web {

namespace {

std::string reason(uint32_t code) {
    // Only the listed codes get a plain-language phrase; any other code is shown by number.
    switch (code) {
        case 12002:  // ERROR_WINHTTP_TIMEOUT
            return "it took too long to answer";
        case 12007:  // ERROR_WINHTTP_NAME_NOT_RESOLVED
            return "its address could not be found, so this computer may not be connected to "
                   "the internet";
        case 12029:  // ERROR_WINHTTP_CANNOT_CONNECT
        case 12030:  // ERROR_WINHTTP_CONNECTION_ERROR
            return "no connection could be made, so this computer may not be connected to the "
                   "internet";
        case 12037:  // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
        case 12038:  // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
        case 12044:  // ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED
        case 12045:  // ERROR_WINHTTP_SECURE_INVALID_CA
        case 12175:  // ERROR_WINHTTP_SECURE_FAILURE
            return "a secure connection could not be made";
        default:
            return text::format("Windows error {}", code);
    }
}

// Service names are our own constants beginning with an ASCII letter.
std::string capitalised(std::string_view service) {
    std::string out(service);
    // Subtracting 32 turns an ASCII lower-case letter into its capital: "the program's website"
    // starts "The program's website".
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

}  // namespace

Endpoints built_in_endpoints() {
    // The hosts are assigned by position, so they must follow the order of the fields in
    // Endpoints: usda, off_search, off_product, update_site.
    return Endpoints{
        Host{build::usda_host},
        Host{build::off_search_host},
        Host{build::off_product_host},
        Host{build::update_host},
    };
}

Endpoints& endpoints() {
    // Never destroyed: a detached update check may still use it at exit.
    static Endpoints* record = new Endpoints(built_in_endpoints());
    return *record;
}

std::string explain_error(std::string_view start, uint32_t code) {
    // explain_error("X could not be reached", 12002) gives "X could not be reached (it took too
    // long to answer)".
    return text::format("{} ({})", start, reason(code));
}

HttpResponse get(std::string_view service, const Host& host, std::string_view path,
                 std::string_view user_agent, uint64_t cap) {
    platform::HttpsRequest request{host.name, host.port, std::string(path),
                                   std::string(user_agent)};
    HttpResponse response;
    bool too_large = false;
    // Each piece is appended, then the size is checked; returning false asks the platform to stop
    // reading. A body of exactly `cap` bytes is still accepted.
    auto error = platform::https_get(request, response.status, [&](std::string_view piece) {
        response.body.append(piece);
        too_large = response.body.size() > cap;
        return !too_large;
    });

    std::optional<std::string> failure;
    // The size is checked first, so the size sentence wins even if stopping the read also came
    // back as an error.
    if (too_large) {
        failure = text::format("The answer from {} was far too large, so it was not used", service);
    } else if (error) {
        switch (error->phase) {
            case platform::HttpsPhase::open:
                failure =
                    explain_error("The internet connection could not be started", error->code);
                break;
            case platform::HttpsPhase::connect:
                failure =
                    explain_error(capitalised(service) + " could not be reached", error->code);
                break;
            case platform::HttpsPhase::read:
                failure = explain_error(
                    text::format("The answer from {} could not be read", service), error->code);
                break;
        }
    }
    // A failure drops the status and any partial body, so callers see status 0 and an empty body.
    if (failure) return HttpResponse{0, {}, std::move(failure)};
    return response;
}

HttpResponse get_text(std::string_view service, const Host& host, std::string_view path,
                      std::string_view user_agent) {
    HttpResponse response = get(service, host, path, user_agent, text_cap);
    // Decoding happens only on success, since a failed response carries no body.
    if (response.ok()) response.body = utf8::decode_lossy(response.body);
    return response;
}

std::string percent_encode(std::string_view text) {
    // Upper-case digits: "a b/é" becomes "a%20b%2F%C3%A9", one triplet for each UTF-8 byte.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Taking the byte unsigned keeps bytes of 0x80 and above from shifting as negative values
        // into a bad index.
        auto byte = static_cast<unsigned char>(c);
        bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                    byte == '~';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace tavelin::web
