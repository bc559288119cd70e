// One HTTPS GET through the Windows HTTP service, synchronously. Nothing is
// set beyond the time-outs: certificate checks and redirects stay as the
// system has them.
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/native.h"
#include "platform/win32/wide_text.h"

namespace tavelin::platform::native {

namespace {

constexpr int time_out_ms = 15000;

// Closes its handle. Declared in the order opened, so the request closes
// first and the top-level handle last, on every path.
class Handle {
public:
    explicit Handle(HINTERNET handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return handle_; }
    bool failed() const { return handle_ == nullptr; }

private:
    HINTERNET handle_;
};

HttpsError error_now(HttpsPhase phase) {
    return HttpsError{phase, static_cast<uint32_t>(GetLastError())};
}

}  // namespace

std::optional<HttpsError> https_get(const HttpsRequest& request, uint32_t& status,
                                    const HttpsPieces& pieces) {
    status = 0;
    // Converted first: the error code must be read right after the failing call.
    const std::wstring user_agent = win32::to_wide(request.user_agent);
    const std::wstring host = win32::to_wide(request.host);
    const std::wstring path = win32::to_wide(request.path);

    Handle session(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.failed()) return error_now(HttpsPhase::open);
    WinHttpSetTimeouts(session.get(), time_out_ms, time_out_ms, time_out_ms, time_out_ms);

    Handle connection(WinHttpConnect(session.get(), host.c_str(), request.port, 0));
    if (connection.failed()) return error_now(HttpsPhase::connect);
    Handle call(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   WINHTTP_FLAG_SECURE));
    if (call.failed()) return error_now(HttpsPhase::connect);
    if (!WinHttpSendRequest(call.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                            0, 0, 0))
        return error_now(HttpsPhase::connect);
    if (!WinHttpReceiveResponse(call.get(), nullptr)) return error_now(HttpsPhase::connect);

    DWORD code = 0;
    DWORD size = sizeof code;
    if (WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX))
        status = code;

    std::string piece;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(call.get(), &available)) return error_now(HttpsPhase::read);
        if (available == 0) return std::nullopt;
        piece.resize(available);
        DWORD arrived = 0;
        if (!WinHttpReadData(call.get(), piece.data(), available, &arrived))
            return error_now(HttpsPhase::read);
        // Nothing arrived although something was announced: the answer ended.
        if (arrived == 0) return std::nullopt;
        if (!pieces(std::string_view(piece.data(), arrived))) return std::nullopt;
    }
}

}  // namespace tavelin::platform::native
