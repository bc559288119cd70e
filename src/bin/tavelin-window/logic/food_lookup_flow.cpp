/*
 * Runs the food lookup window's Search and More details over a FoodWindowState kept between calls:
 * whether consent was given, the current matches, and the saved time and note shown with a match.
 * search checks the typed words and Settings, asks for consent, and queries the USDA and Open Food
 * Facts through the FoodServices functions. When every query failed, it falls back to a saved
 * search. Each call returns an Outcome telling the window what to show next and where the focus
 * goes. reset_for_opening clears consent and matches when the window opens again.
 */
#include "food_lookup_flow.h"

#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "messages.h"

namespace tavelin::food_lookup_flow {

namespace {

constexpr std::string_view no_email_note =
    "Open Food Facts wasn't searched, because there is no email address in Settings.";
constexpr std::string_view no_key_note =
    "The USDA's FoodData Central wasn't searched, because there is no USDA key on this computer. "
    "Windows keeps the key on each computer, so after moving the program to another computer, "
    "type your key in Settings again.";

std::string join(const std::vector<std::string>& texts, std::string_view between) {
    std::string out;
    for (const std::string& text : texts) {
        if (!out.empty()) out += between;
        out += text;
    }
    return out;
}

std::string consent_question(std::string_view words, bool email, bool key) {
    std::string what;
    // Chooses by what will be sent. A key without an email names only FoodData Central, no key
    // names only Open Food Facts, and both together names both services. search never calls this
    // with neither.
    if (key && !email) {
        what = text::format(
            "This sends the name of the food, \"{}\", and your USDA key from Settings, to the "
            "USDA's FoodData Central on the internet. Nothing else is sent.",
            words);
    } else if (!key) {
        what = text::format(
            "This sends the name of the food, \"{}\", and your email address from Settings, to "
            "Open Food Facts on the internet. Nothing else is sent.",
            words);
    } else {
        what = text::format(
            "This sends the name of the food, \"{}\", and your email address from Settings, to "
            "Open Food Facts on the internet. It also sends the name of the food and your USDA "
            "key to the USDA's FoodData Central. Nothing else is sent.",
            words);
    }
    return what + "\n\nSearch now?";
}

Outcome focus_food_box() {
    // Used wherever the flow stops and leaves the user at the food box.
    return Outcome{};
}

Outcome details_with_focus(std::string text, std::string_view what, bool empty_list) {
    Outcome outcome;
    outcome.next = Next::show_details;
    outcome.details = std::move(text);
    outcome.empty_list = empty_list;
    outcome.finished_what = what;
    outcome.finished_where = "Details box";
    return outcome;
}

}  // namespace

FoodServices web_services() {
    // Bundles the web calls in the order FoodServices takes them.
    return FoodServices{food_lookup::search_usda, food_lookup::search_off,
                        food_lookup::fetch_off_details, food_lookup::off_wait_seconds};
}

void reset_for_opening(FoodWindowState& state) {
    state.consent = false;
    state.matches.clear();
}

std::vector<std::string> match_rows(const std::vector<FoodMatch>& matches) {
    std::vector<std::string> rows;
    rows.reserve(matches.size());
    for (const FoodMatch& match : matches) rows.push_back(food_lookup::match_row_label(match));
    return rows;
}

std::string describe_match(const FoodWindowState& state, size_t index) {
    std::string out;
    if (state.saved_time) {
        out = text::format("Saved match, from your search on {}.\n",
                           timeutil::format_weekday_date_time(*state.saved_time));
    }
    // index must be within matches; more_details checks this before calling.
    out += food_lookup::match_description(state.matches[index], index, state.matches.size());
    if (state.note) out += "\n" + *state.note;
    return out;
}

Outcome search(FoodWindowState& state, std::string_view typed, const Settings& settings,
               const FoodServices& services, shell::WindowHandle owner) {
    std::string words(unicode::trim(typed));
    if (words.empty()) {
        messages::message_box(owner, "Type the name of a food first, then press Search.");
        return focus_food_box();
    }
    std::string email(unicode::trim(settings.food_email));
    // A key is used only when the USDA setting is on, so a stored key with USDA off counts as
    // none.
    std::string key = settings.usda ? std::string(unicode::trim(settings.usda_key)) : "";
    bool has_email = !email.empty();
    bool has_key = !key.empty();
    if (!has_email && !has_key) {
        if (messages::ask_yes_no_default_no(
                owner,
                "Food lookup needs your email address, because Open Food Facts asks every "
                "program to send one with each search. You can add it in Settings.\n\nOpen "
                "Settings now?")) {
            return Outcome{.next = Next::open_settings};
        }
        return focus_food_box();
    }
    // Only Open Food Facts is checked for a wait. When a wait is due, the whole search stops, even
    // if a USDA key could have been used.
    if (has_email) {
        if (std::optional<int64_t> wait = services.off_wait_seconds()) {
            messages::message_box(
                owner, text::format("Open Food Facts allows 10 searches a minute. Please wait "
                                    "about {} seconds, then search again.",
                                    *wait));
            return focus_food_box();
        }
    }
    // Consent is asked once. After Yes it holds until reset_for_opening, so later searches with
    // other words go straight through.
    if (!state.consent) {
        if (!messages::ask_yes_no_default_no(owner, consent_question(words, has_email, has_key))) {
            return focus_food_box();
        }
        state.consent = true;
    }

    std::vector<FoodMatch> found;
    std::vector<std::string> failures;
    size_t searched = 0;
    bool usda_answered_with_matches = false;
    // collect counts each service asked and keeps its failure text. It returns true only for a
    // service that answered with at least one match.
    auto collect = [&](food_lookup::FoundMatches result) {
        ++searched;
        if (result.failure) {
            failures.push_back(std::move(*result.failure));
            return false;
        }
        bool any = !result.matches.empty();
        for (FoodMatch& match : result.matches) found.push_back(std::move(match));
        return any;
    };
    // The USDA is asked first, so its matches come first in found.
    if (has_key) usda_answered_with_matches = collect(services.search_usda(words, key));
    if (has_email) collect(services.search_off(words, email));

    std::optional<std::string> note;
    // The note explains a skipped service: no email means Open Food Facts was skipped, and USDA on
    // with a blank key means FoodData Central was skipped.
    if (!has_email) {
        note = std::string(no_email_note);
    } else if (settings.usda && !has_key) {
        note = std::string(no_key_note);
    }

    // True only when every service asked failed, for example 2 searched and 2 failures. Only then
    // are saved matches offered, and the note is dropped because it describes the new search.
    if (failures.size() == searched) {
        std::string failed = join(failures, "\n\n");
        if (std::optional<SavedFoodSearch> saved = food_lookup::find_saved_search(words)) {
            messages::message_box(
                owner, text::format("{}\n\nThese are the matches saved from your search for the "
                                    "same words on {}.",
                                    failed, timeutil::format_weekday_date_time(saved->saved)));
            state.saved_time = saved->saved;
            state.note.reset();
            state.matches = std::move(saved->matches);
            return Outcome{.next = Next::show_matches};
        }
        state.matches.clear();
        state.saved_time.reset();
        state.note = note;
        return details_with_focus(text::format("{}\n\nThere are no saved matches for these words, "
                                               "because they haven't been searched for "
                                               "successfully before.",
                                               failed),
                                  "Search", true);
    }

    if (!found.empty()) {
        // Matches plus a failure means exactly one service failed. The box names the one that
        // answered: FoodData Central if usda_answered_with_matches, else Open Food Facts. Results
        // are saved only when nothing failed, and a save error is added to the note.
        if (!failures.empty()) {
            std::string_view answered =
                usda_answered_with_matches ? "the USDA's FoodData Central" : "Open Food Facts";
            messages::message_box(owner, text::format("{}\n\nThe matches from {} are listed.",
                                                      join(failures, "\n\n"), answered));
        } else if (std::optional<std::string> error = food_lookup::save_search(words, found)) {
            note = note ? *note + "\n" + *error : *error;
        }
        state.saved_time.reset();
        state.note = note;
        state.matches = std::move(found);
        Outcome outcome{.next = Next::show_matches};
        outcome.finished_what = "Search";
        outcome.finished_where = "Matches list";
        return outcome;
    }

    // No matches, and not every service failed. The failure texts and the note go into Details,
    // and the empty list is cleared.
    state.matches.clear();
    state.saved_time.reset();
    state.note = note;
    std::string details = text::format(
        "No matches were found for \"{}\". Try fewer words, or other words for the same food.",
        words);
    for (const std::string& failure : failures) details += "\n\n" + failure;
    if (note) details += "\n\n" + *note;
    return details_with_focus(std::move(details), "Search", true);
}

Outcome more_details(const FoodWindowState& state, std::optional<size_t> selected,
                     const Settings& settings, const FoodServices& services,
                     shell::WindowHandle owner) {
    // A missing selection, or one past the end of matches, is refused before any index is used.
    if (!selected || *selected >= state.matches.size()) {
        messages::message_box(owner, "Search for a food first, then choose a match in Matches.");
        return focus_food_box();
    }
    const FoodMatch& match = state.matches[*selected];
    std::string description = describe_match(state, *selected);
    std::string details;
    // USDA matches carry their details from the search, so no request is made, and a missing one
    // shows as empty FoodDetails. Open Food Facts details are fetched each time and saved when
    // fetched. On failure, the last saved copy is shown after the failure text.
    if (match.source == FoodSource::Usda) {
        details = food_lookup::usda_details_text(match.details.value_or(FoodDetails{}));
    } else {
        food_lookup::FoundDetails fetched =
            services.fetch_off_details(match.code, settings.food_email);
        if (!fetched.failure) {
            details = food_lookup::off_details_text(fetched.details, std::nullopt);
            if (std::optional<std::string> error =
                    food_lookup::save_details(match.code, fetched.details)) {
                details += "\n" + *error;
            }
        } else if (std::optional<SavedFoodDetails> saved =
                       food_lookup::find_saved_details(match.code)) {
            details = *fetched.failure + "\n" +
                      food_lookup::off_details_text(saved->details, saved->saved);
        } else {
            details = *fetched.failure;
        }
    }
    // empty_list is false so the matches stay listed while Details shows the description and
    // details.
    return details_with_focus(description + "\n\n" + details, "More details", false);
}

}  // namespace tavelin::food_lookup_flow
