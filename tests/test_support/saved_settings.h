// A whole record put into the settings file, as a test's starting point,
// through the program's own save.
#pragma once

#include <optional>
#include <string>

#include "foundation/settings.h"

namespace tavelin::test {

// None, or the save's sentence; the key goes to the store as a save puts it.
[[nodiscard]] inline std::optional<std::string> save_settings(const Settings& settings) {
    return settings::change_one([&](Settings& now) { now = settings; });
}

}  // namespace tavelin::test
