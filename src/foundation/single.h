// One copy of the program per Windows session, and waking the one that runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/platform.h"

namespace tavelin::single {

inline constexpr std::string_view mutex_name = "Local\\Tavelin";
inline constexpr std::string_view window_title = "Tavelin";
// WM_APP + 3: the running copy comes back from the tray.
inline constexpr uint32_t wake_message = 0x8003;
inline constexpr std::chrono::milliseconds retry_pause{250};

// 4 tries a second and one more.
uint64_t tries_for(uint32_t wait_seconds);

// True when this process now holds the guard, or when the guard cannot be
// made at all; false when another copy keeps it for the whole wait.
[[nodiscard]] bool claim_instance(uint32_t wait_seconds);

// The same with the mutex and the pause handed in.
[[nodiscard]] bool claim_instance_with(uint32_t wait_seconds,
                                       const std::function<platform::MutexClaim()>& try_claim,
                                       const std::function<void(std::chrono::milliseconds)>& pause);

// Brings the running copy's main window forward, or wakes it from the tray.
void show_running_copy();

}  // namespace tavelin::single
