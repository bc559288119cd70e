// What each system implementation provides; common.cpp puts the test seams in front.
#pragma once

#include "platform/platform.h"

namespace tavelin::platform::native {

LocalTime local_time();
int64_t utc_seconds();
std::optional<ZoneRule> zone_rule_for_year(int year);
std::optional<std::string> environment_variable(std::string_view name);

std::optional<OsError> write_file(const std::filesystem::path& path, std::string_view bytes,
                                  WriteMode mode, bool flush);

// The error code a test asked this step of write_file to fail with.
std::optional<uint32_t> failing_step(WriteStep step);

// What a write's close means: once the bytes are flushed to disk a failing
// close changes nothing about them; without the flush it may be the only
// sign they were lost. `code` is the close's error when `closed` is false.
std::optional<OsError> close_outcome(bool closed, uint32_t code, bool flush);

// The wait between tries to take a held file. It ends once its whole
// length has passed on the steady clock, however long each pause really
// took (a system timer may stretch a short sleep to its next tick) and
// however long each try between them.
class HoldWait {
public:
    explicit HoldWait(int longest_wait_ms);
    // Pauses before the next try, never asking past the end of the wait;
    // false, without pausing, once the wait is over.
    bool pause_before_next_try();

private:
    int64_t started_us_;
    int64_t longest_us_;
};

// The system's message for an error code, without its line end.
std::string os_message(uint32_t code);

// The system's credential store. The native build has none and answers
// through the in-memory store instead (never a plain file).
bool has_credential_store();
[[nodiscard]] CredentialRead credential_read(std::string_view target);
[[nodiscard]] std::optional<OsError> credential_write(std::string_view target,
                                                      std::string_view user_name,
                                                      std::string_view secret);
[[nodiscard]] std::optional<OsError> credential_delete(std::string_view target);

// One HTTPS GET through the system's client.
std::optional<HttpsError> https_get(const HttpsRequest& request, uint32_t& status,
                                    const HttpsPieces& pieces);

}  // namespace tavelin::platform::native
