/*
 * Tests the food lookup flow that sits between the food window and two web services. search checks
 * that there are words and an email address or USDA key, asks the limiter, and asks for consent
 * once per opening. It then queries the USDA (when ticked and keyed) and Open Food Facts (when an
 * email address is set). Finally it merges their matches, reports failures in message boxes, and
 * falls back to a saved search or saves the new one. more_details uses a USDA match's own details
 * or fetches and caches Open Food Facts details. FakeServices stands in for the four service
 * callbacks, FakeShell records boxes and supplies answers, and the work folder and clock fix the
 * cache location and its timestamps.
 */
#include "bin/tavelin-window/logic/food_lookup_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/text_format.h"
#include "test_support/fake_shell.h"
#include "test_support/scoped_https.h"
#include "test_support/scoped_overrides.h"
#include "test_support/scoped_work_folder.h"

namespace tavelin::food_lookup_flow {
namespace {

using shell::answer::no;
using shell::answer::ok;
using shell::answer::yes;

// Failure texts the fake services return; the flow repeats them in its boxes and details.
constexpr std::string_view usda_down = "The USDA's FoodData Central is busy right now.";
constexpr std::string_view off_down = "Couldn't reach Open Food Facts.";
constexpr std::string_view no_key_note =
    "The USDA's FoodData Central wasn't searched, because there is no USDA key on this computer. "
    "Windows keeps the key on each computer, so after moving the program to another computer, "
    "type your key in Settings again.";
constexpr std::string_view no_email_note =
    "Open Food Facts wasn't searched, because there is no email address in Settings.";

// Carbs are fixed so that matches built twice compare equal.
FoodMatch food(std::string name, FoodSource source, std::string code = "") {
    FoodMatch match;
    match.name = std::move(name);
    match.source = source;
    match.code = std::move(code);
    match.carbs = 12.5;
    return match;
}

// One service's answer: matches, none, or a failure.
struct Answer {
    std::vector<FoodMatch> matches;
    std::optional<std::string_view> failure;
    // Builds the service result, copying any failure into an owned string.
    food_lookup::FoundMatches found() const {
        food_lookup::FoundMatches out{matches, std::nullopt};
        if (failure) out.failure = std::string(*failure);
        return out;
    }
};

// Services that answer from the test and record what was asked.
struct FakeServices {
    Answer usda;
    Answer off;
    food_lookup::FoundDetails details;
    std::optional<int64_t> wait;
    std::vector<std::string> asked;

    // Order: USDA search, Open Food Facts search, details, limiter. Each callback logs what it was
    // sent so tests can check both which calls happened and what went out. The lambdas capture
    // this, so assigning a new FakeServices to fake_ still reaches the same object.
    FoodServices services() {
        return FoodServices{[this](std::string_view words, std::string_view key) {
                                asked.push_back(text::format("usda {} {}", words, key));
                                return usda.found();
                            },
                            [this](std::string_view words, std::string_view email) {
                                asked.push_back(text::format("off {} {}", words, email));
                                return off.found();
                            },
                            [this](std::string_view code, std::string_view email) {
                                asked.push_back(text::format("details {} {}", code, email));
                                return details;
                            },
                            [this] {
                                asked.push_back("limiter");
                                return wait;
                            }};
    }
};

// Tests pass padded or blank values here to show the flow trims them before deciding what to
// search.
Settings with(std::string email, bool usda, std::string key) {
    Settings settings;
    settings.food_email = std::move(email);
    settings.usda = usda;
    settings.usda_key = std::move(key);
    return settings;
}

// Both services usable: an email address for Open Food Facts and a ticked USDA with a key.
const Settings both = with("me@example.org", true, "KEY");

class FoodFlow : public ::testing::Test {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const FoodMatch& match : state_.matches) out.push_back(match.name);
        return out;
    }
    // The texts of the boxes after the first `skip`.
    std::vector<std::string> boxes(size_t skip = 0) const {
        std::vector<std::string> out;
        for (size_t i = skip; i < shell_.boxes().size(); ++i) out.push_back(shell_.boxes()[i].text);
        return out;
    }
    Outcome search(std::string_view words, const Settings& settings) {
        // The last argument is 7 in every call of these tests.
        return food_lookup_flow::search(state_, words, settings, fake_.services(), 7);
    }

    test::ScopedWorkFolder folder_;
    // Fixed at 12:30, the time a search saved now must carry.
    test::ScopedClock clock_{{2026, 3, 9, 12, 30, 0}};
    test::FakeShell shell_;
    FakeServices fake_;
    FoodWindowState state_;
};

TEST_F(FoodFlow, EveryOutcomeOfASearch) {
    const MinuteStamp earlier = *timeutil::make_stamp(2026, 3, 2, 8, 15);
    const std::string earlier_text = timeutil::format_weekday_date_time(earlier);
    const FoodMatch apple = food("Apple", FoodSource::Usda, "111");
    const FoodMatch bar = food("Oat bar", FoodSource::OpenFoodFacts, "222");
    const FoodMatch saved = food("Saved oats", FoodSource::OpenFoodFacts, "333");
    struct Case {
        const char* name;
        Settings settings;
        Answer usda;
        Answer off;
        // The cache is filled at the earlier time under differently spaced and cased words, so a
        // hit also shows the lookup normalises words.
        bool cached;  // an earlier successful search for the same words
        std::vector<std::string> asked;
        std::vector<std::string> messages;  // boxes after the consent question
        Next next;
        std::string details;
        std::vector<std::string> listed;
        std::optional<std::string_view> note;
        bool saved_time;
        std::string_view finished_where;
        bool saved_now;  // this search went into the cache
    } cases[] = {
        {"both answer: USDA first, then saved",
         both,
         {{apple}},
         {{bar}},
         false,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {},
         Next::show_matches,
         "",
         {"Apple", "Oat bar"},
         std::nullopt,
         false,
         "Matches list",
         true},
        {"the USDA failed: Open Food Facts' matches, not saved",
         both,
         {{}, usda_down},
         {{bar}},
         false,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {std::string(usda_down) + "\n\nThe matches from Open Food Facts are listed."},
         Next::show_matches,
         "",
         {"Oat bar"},
         std::nullopt,
         false,
         "Matches list",
         false},
        {"Open Food Facts failed: the USDA's matches",
         both,
         {{apple}},
         {{}, off_down},
         false,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {std::string(off_down) + "\n\nThe matches from the USDA's FoodData Central are listed."},
         Next::show_matches,
         "",
         {"Apple"},
         std::nullopt,
         false,
         "Matches list",
         false},
        {"both failed, saved matches there",
         both,
         {{}, usda_down},
         {{}, off_down},
         true,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {text::format("{}\n\n{}\n\nThese are the matches saved from your search for the same "
                       "words on {}.",
                       usda_down, off_down, earlier_text)},
         Next::show_matches,
         "",
         {"Saved oats"},
         std::nullopt,
         true,
         "",
         false},
        {"both failed, nothing saved",
         both,
         {{}, usda_down},
         {{}, off_down},
         false,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {},
         Next::show_details,
         text::format("{}\n\n{}\n\nThere are no saved matches for these words, because they "
                      "haven't been searched for successfully before.",
                      usda_down, off_down),
         {},
         std::nullopt,
         false,
         "Details box",
         false},
        {"both answered with nothing",
         both,
         {},
         {},
         true,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {},
         Next::show_details,
         "No matches were found for \"oat bar\". Try fewer words, or other words for the same "
         "food.",
         {},
         std::nullopt,
         false,
         "Details box",
         false},
        {"one found nothing, the other failed",
         both,
         {{}, usda_down},
         {},
         false,
         {"limiter", "usda oat bar KEY", "off oat bar me@example.org"},
         {},
         Next::show_details,
         "No matches were found for \"oat bar\". Try fewer words, or other words for the same "
         "food.\n\n" +
             std::string(usda_down),
         {},
         std::nullopt,
         false,
         "Details box",
         false},
        {"USDA ticked without a key: only Open Food Facts, with the note",
         with(" me@example.org ", true, "  "),
         {{apple}},
         {{bar}},
         false,
         {"limiter", "off oat bar me@example.org"},
         {},
         Next::show_matches,
         "",
         {"Oat bar"},
         no_key_note,
         false,
         "Matches list",
         true},
        {"a key and no e-mail: the limiter is not asked",
         with("  ", true, " KEY "),
         {{apple}},
         {{bar}},
         false,
         {"usda oat bar KEY"},
         {},
         Next::show_matches,
         "",
         {"Apple"},
         no_email_note,
         false,
         "Matches list",
         true},
        {"a key and no e-mail, nothing found: the note ends the text",
         with("", true, "KEY"),
         {},
         {},
         false,
         {"usda oat bar KEY"},
         {},
         Next::show_details,
         "No matches were found for \"oat bar\". Try fewer words, or other words for the same "
         "food.\n\n" +
             std::string(no_email_note),
         {},
         no_email_note,
         false,
         "Details box",
         false},
    };
    for (const Case& c : cases) {
        // Each case gets its own work folder with a data folder, so one case's saved search cannot
        // feed the next.
        SCOPED_TRACE(c.name);
        test::ScopedWorkFolder folder;
        std::filesystem::create_directories(folder.path() / "data");
        if (c.cached) {
            clock_.set({2026, 3, 2, 8, 15, 0});
            // save_search returns nothing on success; the clock is moved so the entry carries the
            // earlier date.
            ASSERT_FALSE(food_lookup::save_search("Oat  Bar", {saved}));
            clock_.set({2026, 3, 9, 12, 30, 0});
        }
        // Boxes are read from this local shell, and its answers are Yes to consent and then OK to
        // any message.
        test::FakeShell shell;
        shell.answer_boxes({yes, ok});
        fake_ = FakeServices{c.usda, c.off, {}, std::nullopt, {}};
        // Stale matches, saved time and note, with consent not given, so the consent box is always
        // first and every check shows the state was replaced.
        state_ = FoodWindowState{{bar}, earlier, std::string("old note"), false};
        Outcome outcome =
            food_lookup_flow::search(state_, "  oat bar ", c.settings, fake_.services(), 7);
        EXPECT_EQ(fake_.asked, c.asked);
        ASSERT_GE(shell.boxes().size(), 1u);
        EXPECT_TRUE(shell.boxes()[0].text.ends_with("\n\nSearch now?"));
        std::vector<std::string> shown;
        for (size_t i = 1; i < shell.boxes().size(); ++i) shown.push_back(shell.boxes()[i].text);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(outcome.next, c.next);
        EXPECT_EQ(outcome.details, c.details);
        // empty_list is set exactly when the outcome shows details instead of matches.
        EXPECT_EQ(outcome.empty_list, c.next == Next::show_details);
        EXPECT_EQ(names(), c.listed);
        EXPECT_EQ(state_.note, c.note ? std::optional<std::string>(*c.note) : std::nullopt);
        EXPECT_EQ(state_.saved_time.has_value(), c.saved_time);
        EXPECT_EQ(outcome.finished_where, c.finished_where);
        // finished_what is "Search" whenever a place is named; the saved-matches fallback names
        // none.
        EXPECT_EQ(outcome.finished_what, c.finished_where.empty() ? "" : "Search");
        std::optional<SavedFoodSearch> cache = food_lookup::find_saved_search("oat bar");
        // Only a search where every asked service answered with matches is saved now, at the
        // clock's time and with the listed matches; otherwise any entry must still be the earlier
        // one.
        if (c.saved_now) {
            ASSERT_TRUE(cache);
            EXPECT_EQ(cache->saved, *timeutil::make_stamp(2026, 3, 9, 12, 30));
            EXPECT_EQ(cache->matches, state_.matches);
        } else if (cache) {
            EXPECT_EQ(cache->saved, earlier) << "the cache was written";
        }
        EXPECT_TRUE(state_.consent);
    }
}

TEST_F(FoodFlow, SavedMatchesAreDescribedWithTheirDateAndTheNoteFollows) {
    const MinuteStamp earlier = *timeutil::make_stamp(2026, 3, 2, 8, 15);
    state_.matches = {food("Oat bar", FoodSource::OpenFoodFacts), food("Apple", FoodSource::Usda)};
    state_.saved_time = earlier;
    state_.note = "A note.";
    // With saved_time set, a dated line comes first, and a note follows the match description
    // after a newline.
    EXPECT_EQ(describe_match(state_, 1),
              text::format("Saved match, from your search on {}.\n",
                           timeutil::format_weekday_date_time(earlier)) +
                  food_lookup::match_description(state_.matches[1], 1, 2) + "\nA note.");
    state_.saved_time.reset();
    state_.note.reset();
    EXPECT_EQ(describe_match(state_, 0), food_lookup::match_description(state_.matches[0], 0, 2));
    EXPECT_EQ(match_rows(state_.matches),
              (std::vector<std::string>{food_lookup::match_row_label(state_.matches[0]),
                                        food_lookup::match_row_label(state_.matches[1])}));
}

// A file named data blocks the cache folder, so saving fails. The error text is appended to the
// no-key note after a newline instead of stopping the search.
TEST_F(FoodFlow, SaveFailureBecomesTheNote) {
    // A file where the data folder should be: the cache cannot be written.
    folder_.write("data", "");
    fake_.usda = {{food("Apple", FoodSource::Usda)}, std::nullopt};
    fake_.off = {{food("Oat bar", FoodSource::OpenFoodFacts)}, std::nullopt};
    shell_.answer_boxes({yes});
    Outcome outcome = search("apple", with("me@example.org", true, ""));
    EXPECT_EQ(outcome.next, Next::show_matches);
    ASSERT_TRUE(state_.note);
    EXPECT_TRUE(state_.note->starts_with(std::string(no_key_note) + "\n")) << *state_.note;
    EXPECT_GT(state_.note->size(), no_key_note.size() + 1);
}

TEST_F(FoodFlow, ConsentIsAskedOncePerOpening) {
    fake_.off = {{food("Oat bar", FoodSource::OpenFoodFacts)}, std::nullopt};
    const Settings email_only = with("me@example.org", false, "");
    const std::string question =
        "This sends the name of the food, \"oat bar\", and your email address from Settings, to "
        "Open Food Facts on the internet. Nothing else is sent.\n\nSearch now?";

    shell_.answer_boxes({no});
    EXPECT_EQ(search("oat bar", email_only).next, Next::focus_food_box);
    // The limiter is asked before the consent box, and a No sends nothing to either service and
    // leaves consent unset.
    EXPECT_EQ(fake_.asked, std::vector<std::string>{"limiter"}) << "nothing was sent";
    EXPECT_FALSE(state_.consent);

    shell_.answer_boxes({yes});
    EXPECT_EQ(search("oat bar", email_only).next, Next::show_matches);
    // No answers queued: after one Yes, later searches show no box at all, as the two recorded
    // questions show.
    shell_.answer_boxes({});
    EXPECT_EQ(search("oat bar", email_only).next, Next::show_matches);
    EXPECT_EQ(boxes(), (std::vector<std::string>{question, question}));

    // Clears the matches and forgets consent, so the next search asks again.
    reset_for_opening(state_);
    EXPECT_TRUE(state_.matches.empty());
    shell_.answer_boxes({yes});
    (void)search("oat bar", email_only);
    EXPECT_EQ(boxes(2), std::vector<std::string>{question});
    // The consent box defaults to its second button.
    EXPECT_EQ(shell_.boxes().back().flags & shell::box::default_button2,
              shell::box::default_button2);
}

TEST_F(FoodFlow, TheConsentQuestionNamesWhatIsSent) {
    struct Case {
        Settings settings;
        std::string start;
    } cases[] = {
        {with("", true, "KEY"),
         "This sends the name of the food, \"rye\", and your USDA key from Settings, to the "
         "USDA's FoodData Central on the internet. Nothing else is sent."},
        {with("a@example.org", true, "KEY"),
         "This sends the name of the food, \"rye\", and your email address from Settings, to "
         "Open Food Facts on the internet. It also sends the name of the food and your USDA key "
         "to the USDA's FoodData Central. Nothing else is sent."},
    };
    for (const Case& c : cases) {
        test::FakeShell shell;
        shell.answer_boxes({no});
        // Cleared so consent is unset and the question is shown; the No answer stops before
        // anything is sent.
        state_ = {};
        (void)search(" rye", c.settings);
        ASSERT_EQ(shell.boxes().size(), 1u);
        EXPECT_EQ(shell.boxes()[0].text, c.start + "\n\nSearch now?");
    }
}

TEST_F(FoodFlow, NothingToSearchWithOrNoWords) {
    struct Case {
        const char* name;
        std::string words;
        Settings settings;
        int answer;
        std::string box;
        Next next;
    } cases[] = {
        {"only spaces", "   ", both, ok, "Type the name of a food first, then press Search.",
         Next::focus_food_box},
        {"no e-mail, USDA unticked: Yes", "rye", with(" ", false, "KEY"), yes,
         "Food lookup needs your email address, because Open Food Facts asks every program to "
         "send one with each search. You can add it in Settings.\n\nOpen Settings now?",
         Next::open_settings},
        {"no e-mail, no key stored: No", "rye", with("", true, ""), no,
         "Food lookup needs your email address, because Open Food Facts asks every program to "
         "send one with each search. You can add it in Settings.\n\nOpen Settings now?",
         Next::focus_food_box},
    };
    // Each case must stop at its one box, before the limiter or any service is asked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeShell shell;
        shell.answer_boxes({c.answer});
        fake_.asked.clear();
        EXPECT_EQ(search(c.words, c.settings).next, c.next);
        ASSERT_EQ(shell.boxes().size(), 1u);
        EXPECT_EQ(shell.boxes()[0].text, c.box);
        EXPECT_TRUE(fake_.asked.empty());
    }
}

TEST_F(FoodFlow, TheEleventhSearchInAMinuteWaits) {
    using Clock = std::chrono::steady_clock;
    // A clock of this test's own, past anything earlier tests left.
    Clock::time_point now = Clock::now() + std::chrono::hours(24 * 365 * 3);
    food_lookup::set_monotonic_clock([&now] { return now; });
    FoodServices real = web_services();
    // No server answers, so all ten searches fail, yet each is still counted against the limit.
    test::ScopedHttps https;  // nothing answers: every search fails, and still counts
    state_.consent = true;
    const Settings email_only = with("me@example.org", false, "");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(food_lookup_flow::search(state_, "rye", email_only, real, 7).next,
                  Next::show_details);
    }
    EXPECT_EQ(https.requests().size(), 10u);
    shell_.answer_boxes({ok});
    // The eleventh search within the minute is refused with a box and sends no request.
    EXPECT_EQ(food_lookup_flow::search(state_, "rye", email_only, real, 7).next,
              Next::focus_food_box);
    EXPECT_EQ(shell_.boxes().back().text,
              "Open Food Facts allows 10 searches a minute. Please wait about 60 seconds, then "
              "search again.");
    EXPECT_EQ(https.requests().size(), 10u) << "the refused search sent nothing";
    // The refused search was not counted: a minute after the ten, searches go again.
    now += std::chrono::seconds(60);
    EXPECT_EQ(food_lookup::off_wait_seconds(), std::nullopt);
    // Gives the limiter back its own clock for later tests.
    food_lookup::set_monotonic_clock(nullptr);
}

// USDA matches carry their details and send no request. Open Food Facts details are fetched with
// the email address and saved on success. On failure the error comes first, then any saved details
// with their date.
TEST_F(FoodFlow, MoreDetails) {
    const MinuteStamp earlier = *timeutil::make_stamp(2026, 3, 2, 8, 15);
    FoodDetails usda_details;
    usda_details.serving = "1 cup, 240 grams";
    FoodMatch usda = food("Apple", FoodSource::Usda, "111");
    usda.details = usda_details;
    FoodDetails fetched;
    fetched.carbs = 30;
    FoodDetails kept;
    kept.sugars = 4;
    struct Case {
        const char* name;
        FoodMatch match;
        food_lookup::FoundDetails answer;
        bool saved_before;
        std::vector<std::string> asked;
        std::string details;
        bool saved_after;
    } cases[] = {
        {"USDA: no request",
         usda,
         {},
         false,
         {},
         food_lookup::usda_details_text(usda_details),
         false},
        {"USDA without details",
         food("Pear", FoodSource::Usda, "112"),
         {},
         false,
         {},
         food_lookup::usda_details_text(FoodDetails{}),
         false},
        {"Open Food Facts answers: saved",
         food("Oat bar", FoodSource::OpenFoodFacts, "222"),
         {fetched, std::nullopt},
         false,
         {"details 222 me@example.org"},
         food_lookup::off_details_text(fetched, std::nullopt),
         true},
        {"Open Food Facts fails: the saved details, dated",
         food("Oat bar", FoodSource::OpenFoodFacts, "222"),
         {{}, std::string(off_down)},
         true,
         {"details 222 me@example.org"},
         std::string(off_down) + "\n" + food_lookup::off_details_text(kept, earlier),
         false},
        {"Open Food Facts fails, nothing saved",
         food("Oat bar", FoodSource::OpenFoodFacts, "222"),
         {{}, std::string(off_down)},
         false,
         {"details 222 me@example.org"},
         std::string(off_down),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedWorkFolder folder;
        std::filesystem::create_directories(folder.path() / "data");
        if (c.saved_before) {
            clock_.set({2026, 3, 2, 8, 15, 0});
            // Saved at the earlier time with different contents from fetched, so a saved_after
            // check can tell a fresh save from this one.
            ASSERT_FALSE(food_lookup::save_details("222", kept));
            clock_.set({2026, 3, 9, 12, 30, 0});
        }
        fake_ = FakeServices{};
        fake_.details = c.answer;
        // Two matches with consent already given; the case's match is selected at index 1.
        state_ = FoodWindowState{
            {food("First", FoodSource::Usda), c.match}, std::nullopt, std::nullopt, true};
        Outcome outcome = more_details(state_, 1, both, fake_.services(), 7);
        EXPECT_EQ(fake_.asked, c.asked);
        EXPECT_EQ(outcome.next, Next::show_details);
        EXPECT_FALSE(outcome.empty_list);
        // The details always start with the match description and a blank line.
        EXPECT_EQ(outcome.details, describe_match(state_, 1) + "\n\n" + c.details);
        EXPECT_EQ(outcome.finished_what, "More details");
        EXPECT_EQ(outcome.finished_where, "Details box");
        std::optional<SavedFoodDetails> saved = food_lookup::find_saved_details("222");
        EXPECT_EQ(saved && saved->details == fetched, c.saved_after);
    }
}

TEST_F(FoodFlow, MoreDetailsWithoutASelection) {
    // No selection, or a selection into an empty list, gives a box and puts focus back on the food
    // box.
    for (std::optional<size_t> selected : {std::optional<size_t>(), std::optional<size_t>(0)}) {
        test::FakeShell shell;
        shell.answer_boxes({ok});
        state_.matches.clear();
        EXPECT_EQ(more_details(state_, selected, both, fake_.services(), 7).next,
                  Next::focus_food_box);
        ASSERT_EQ(shell.boxes().size(), 1u);
        EXPECT_EQ(shell.boxes()[0].text,
                  "Search for a food first, then choose a match in Matches.");
    }
}

}  // namespace
}  // namespace tavelin::food_lookup_flow
