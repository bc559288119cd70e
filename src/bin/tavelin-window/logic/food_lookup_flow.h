// The Food lookup window's Search and More details as plain steps over the
// settings, the services and the lookup cache. Questions and messages go
// through the shell services; what the window must show next comes back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/tavelin-window/logic/shell_services.h"
#include "foundation/settings.h"
#include "foundation/timeutil.h"
#include "online/food_lookup.h"

namespace tavelin::food_lookup_flow {

inline constexpr std::string_view hint_text =
    "Type the name of a food, then press Search. The matches will be listed in Matches.";

// What the window keeps between its events.
struct FoodWindowState {
    std::vector<FoodMatch> matches;  // in the order of the Matches list
    // Set while the matches come from the cache: the minute they were saved.
    std::optional<MinuteStamp> saved_time;
    // Added below every match's description.
    std::optional<std::string> note;
    // Agreed in this opening to send the search.
    bool consent = false;
};

// The web requests; tests put their own in.
struct FoodServices {
    std::function<food_lookup::FoundMatches(std::string_view words, std::string_view key)>
        search_usda;
    std::function<food_lookup::FoundMatches(std::string_view words, std::string_view email)>
        search_off;
    std::function<food_lookup::FoundDetails(std::string_view code, std::string_view email)>
        fetch_off_details;
    std::function<std::optional<int64_t>()> off_wait_seconds;
};
FoodServices web_services();

// Opening: no consent and no matches; the saved time and note stay.
void reset_for_opening(FoodWindowState& state);

// One row per match.
std::vector<std::string> match_rows(const std::vector<FoodMatch>& matches);

// The text shown for the kept match at `index`.
std::string describe_match(const FoodWindowState& state, size_t index);

enum class Next {
    focus_food_box,  // remember and focus the food box
    open_settings,   // hide this window and open Settings
    show_matches,    // fill the list from the kept matches and show the first
    show_details,    // the Details box gets `details` and the focus
};

struct Outcome {
    Next next = Next::focus_food_box;
    std::string details;
    // show_details: the list is refilled from the (now empty) kept matches.
    bool empty_list = false;
    // The finished box that follows, when `finished_what` is not empty.
    std::string_view finished_what;
    std::string_view finished_where;
};

// Search with the typed words; `owner` owns the boxes.
Outcome search(FoodWindowState& state, std::string_view typed, const Settings& settings,
               const FoodServices& services, shell::WindowHandle owner);

// More details of the selected row (none: nothing selected).
Outcome more_details(const FoodWindowState& state, std::optional<size_t> selected,
                     const Settings& settings, const FoodServices& services,
                     shell::WindowHandle owner);

}  // namespace tavelin::food_lookup_flow
