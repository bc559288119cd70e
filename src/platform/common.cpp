/*
 * Puts test seams in front of the native platform functions: each call first checks overrides()
 * and uses the test hook when one is set, otherwise the native implementation. When tests ask for
 * it, or the system has no credential store, credentials live in an in-memory map guarded by one
 * mutex. The file also decides what a failed close means for a write, paces the retries for a held
 * file on the steady clock, moves HeldFile handles, and converts paths to and from UTF-8.
 */
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/native.h"

namespace tavelin::platform {

namespace {

// Guards every read and change of the in-memory credential map.
std::mutex memory_lock;

std::map<std::string, std::string, std::less<>>& memory_store() {
    static std::map<std::string, std::string, std::less<>> store;
    return store;
}

// Tests can force the in-memory store; without a system store it is the only one.
bool use_memory_credentials() {
    return overrides().in_memory_credentials || !native::has_credential_store();
}

}  // namespace

Overrides& overrides() {
    // Never destroyed: detached worker threads may still read it at exit.
    static Overrides* value = new Overrides;
    return *value;
}

void clear_memory_credentials() {
    std::lock_guard guard(memory_lock);
    // Clearing takes the same lock as the reads and writes, so a concurrent credential call never
    // sees a half-cleared map.
    memory_store().clear();
}

LocalTime local_time() {
    if (overrides().clock) return overrides().clock();
    return native::local_time();
}

int64_t utc_seconds() {
    if (overrides().utc_clock) return overrides().utc_clock();
    return native::utc_seconds();
}

std::optional<ZoneRule> zone_rule_for_year(int year) {
    if (overrides().zone_rule) return overrides().zone_rule(year);
    return native::zone_rule_for_year(year);
}

int64_t steady_microseconds() {
    if (overrides().steady_clock) return overrides().steady_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<std::string> environment_variable(std::string_view name) {
    if (overrides().environment) return overrides().environment(name);
    return native::environment_variable(name);
}

std::optional<HttpsError> https_get(const HttpsRequest& request, uint32_t& status,
                                    const HttpsPieces& pieces) {
    // Set to 0 before anything else, so a refused or failed request never leaves an earlier status
    // behind.
    status = 0;
    if (overrides().https_guard) {
        // A guard that returns an error stops the request before any test hook or the network is
        // reached.
        if (auto refused = overrides().https_guard(request)) return refused;
    }
    if (overrides().https) return overrides().https(request, status, pieces);
    return native::https_get(request, status, pieces);
}

std::optional<OsError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                  WriteMode mode, bool flush) {
    if (overrides().write_file) return overrides().write_file(path, bytes, mode, flush);
    return native::write_file(path, bytes, mode, flush);
}

namespace native {

std::optional<uint32_t> failing_step(WriteStep step) {
    if (!overrides().failing_write_step) return std::nullopt;
    return overrides().failing_write_step(step);
}

std::optional<OsError> close_outcome(bool closed, uint32_t code, bool flush) {
    // An injected close failure replaces the real outcome, code included.
    if (auto injected = failing_step(WriteStep::close)) {
        closed = false;
        code = *injected;
    }
    // A failed close is reported only without a flush: closed=false with flush=true gives no
    // error.
    if (!closed && !flush) return make_os_error(code);
    return std::nullopt;
}

HoldWait::HoldWait(int longest_wait_ms)
    : started_us_(steady_microseconds()), longest_us_(int64_t{longest_wait_ms} * 1000) {}

bool HoldWait::pause_before_next_try() {
    constexpr int64_t usual_pause_us = 20000;
    // Time left is measured from the start of the wait, not from the last pause.
    const int64_t left_us = longest_us_ - (steady_microseconds() - started_us_);
    if (left_us <= 0) return false;
    // Whole milliseconds, rounded up: a pause of none would only spin.
    const int pause_ms = static_cast<int>((std::min(usual_pause_us, left_us) + 999) / 1000);
    if (overrides().hold_pause) {
        overrides().hold_pause(pause_ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    return true;
}

}  // namespace native

HeldFile::~HeldFile() {
    release();
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    // Without the self-check, release would close the handle before it could be taken from itself.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::string os_error_text(uint32_t code) {
    // The system has no message for the program's own codes.
    std::string message = code == not_a_plain_file       ? "not a plain file of its own"
                          : code == held_by_another_copy ? "in use by another copy of the program"
                                                         : native::os_message(code);
    return message + " (os error " + std::to_string(code) + ")";
}

OsError make_os_error(uint32_t code) {
    return OsError{code, os_error_text(code)};
}

CredentialRead credential_read(std::string_view target) {
    if (!use_memory_credentials()) return native::credential_read(target);
    std::lock_guard guard(memory_lock);
    auto found = memory_store().find(target);
    // An absent target gives an empty CredentialRead with no error.
    if (found == memory_store().end()) return {};
    return CredentialRead{found->second, std::nullopt};
}

std::optional<OsError> credential_write(std::string_view target, std::string_view user_name,
                                        std::string_view secret) {
    if (!use_memory_credentials()) return native::credential_write(target, user_name, secret);
    // The refusal hook makes writes and deletes fail with the given code; reads are unaffected.
    if (overrides().credential_refusal) return make_os_error(*overrides().credential_refusal);
    std::lock_guard guard(memory_lock);
    // Only the secret is kept in memory; the user name is accepted and dropped.
    memory_store()[std::string(target)] = std::string(secret);
    return std::nullopt;
}

std::optional<OsError> credential_delete(std::string_view target) {
    if (!use_memory_credentials()) return native::credential_delete(target);
    if (overrides().credential_refusal) return make_os_error(*overrides().credential_refusal);
    std::lock_guard guard(memory_lock);
    auto found = memory_store().find(target);
    // Deleting a target that isn't stored still succeeds.
    if (found != memory_store().end()) memory_store().erase(found);
    return std::nullopt;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    // The bytes go through a u8string so the path reads them as UTF-8 rather than in the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tavelin::platform
