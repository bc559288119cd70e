/*
 * Checks how questions are answered: DeclineAtOnce refuses every question, and
 * question::ask_checked returns an answer only when its index is one of the offered options.
 * test::ScriptedQuestions replays preset answers in order, records each question with its options
 * and decline text, and declines once its answers are used up.
 */
#include "foundation/question.h"

#include <gtest/gtest.h>

#include "test_support/scripted_questions.h"

namespace tavelin {
namespace {

TEST(Question, DeclineAtOnceRefusesEverything) {
    DeclineAtOnce decline;
    EXPECT_EQ(decline.ask("Which order?", {"month/day", "day/month"}, "skip"), std::nullopt);
    EXPECT_EQ(question::ask_checked(decline, "24-hour?", {"yes"}, "leave these entries out"),
              std::nullopt);
}

TEST(Question, OnlyAnOfferedOptionCountsAsAnAnswer) {
    // The four answers are taken in turn: 1 fits two options, 2 is one past them, 0 fits the
    // single option, and the empty answer declines.
    test::ScriptedQuestions script{1, 2, 0, std::nullopt};
    const std::vector<std::string> two = {"month/day", "day/month"};
    EXPECT_EQ(question::ask_checked(script, "Which order?", two, "skip"), 1u);
    EXPECT_EQ(question::ask_checked(script, "Which order?", two, "skip"), std::nullopt)
        << "index 2 was never offered";
    EXPECT_EQ(question::ask_checked(script, "24-hour?", {"yes"}, "leave these entries out"), 0u);
    EXPECT_EQ(question::ask_checked(script, "24-hour?", {"yes"}, "leave these entries out"),
              std::nullopt);
    EXPECT_EQ(question::ask_checked(script, "More?", {"yes"}, "no"), std::nullopt)
        << "a script that has run out declines";

    ASSERT_EQ(script.asked().size(), 5u);
    EXPECT_EQ(script.asked()[0].question, "Which order?");
    EXPECT_EQ(script.asked()[0].options, two);
    EXPECT_EQ(script.asked()[0].decline, "skip");
    EXPECT_EQ(script.asked()[2].options, std::vector<std::string>{"yes"});
}

}  // namespace
}  // namespace tavelin
