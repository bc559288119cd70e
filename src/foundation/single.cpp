/*
 * Keeps one copy of the program running by claiming a named mutex, retrying after a fixed pause
 * until the wait runs out, and lets a second copy wake the first through its window.
 * claim_instance passes the real mutex and sleep to claim_instance_with, which holds the retry
 * loop so the loop can also run with other callables.
 */
#include "foundation/single.h"

#include <thread>

namespace tavelin::single {

uint64_t tries_for(uint32_t wait_seconds) {
    // Example: 2 seconds gives 9 tries with 8 pauses of 250 ms between them, because no pause
    // follows the last try.
    return 4 * uint64_t{wait_seconds} + 1;
}

bool claim_instance_with(uint32_t wait_seconds,
                         const std::function<platform::MutexClaim()>& try_claim,
                         const std::function<void(std::chrono::milliseconds)>& pause) {
    uint64_t tries = tries_for(wait_seconds);
    for (uint64_t attempt = 1; attempt <= tries; ++attempt) {
        switch (try_claim()) {
            case platform::MutexClaim::claimed:
                return true;
            case platform::MutexClaim::failed:
                // Without a guard the program still runs.
                return true;
            case platform::MutexClaim::held_elsewhere:
                break;
        }
        if (attempt < tries) pause(retry_pause);
    }
    return false;
}

bool claim_instance(uint32_t wait_seconds) {
    return claim_instance_with(
        wait_seconds, [] { return platform::claim_named_mutex(mutex_name); },
        [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); });
}

void show_running_copy() {
    // 0 means no window of that title was found, and then nothing is sent.
    uintptr_t window = platform::find_other_copy_window(window_title);
    if (window == 0) return;
    // Waking has no result for the user: this copy ends after its message.
    (void)platform::wake_window(window, wake_message);
}

}  // namespace tavelin::single
