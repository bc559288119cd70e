// A QuestionCallback for tests: gives scripted answers in order and records
// every question it was asked.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/question.h"

namespace tavelin::test {

class ScriptedQuestions final : public QuestionCallback {
public:
    struct Asked {
        std::string question;
        std::vector<std::string> options;
        std::string decline;
    };

    ScriptedQuestions() = default;
    // Answers given in order; once they run out every question is declined.
    explicit ScriptedQuestions(std::initializer_list<std::optional<size_t>> answers)
        : answers_(answers) {}

    std::optional<size_t> ask(std::string_view question, const std::vector<std::string>& options,
                              std::string_view decline) override {
        asked_.push_back(Asked{std::string(question), options, std::string(decline)});
        if (answers_.empty()) return std::nullopt;
        std::optional<size_t> answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    const std::vector<Asked>& asked() const { return asked_; }

private:
    std::deque<std::optional<size_t>> answers_;
    std::vector<Asked> asked_;
};

}  // namespace tavelin::test
