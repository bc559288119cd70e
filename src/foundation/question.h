// How model code asks the user something without knowing about windows:
// the window hands in a QuestionCallback, and code that must never show a
// question hands in one that declines at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

class QuestionCallback {
public:
    virtual ~QuestionCallback() = default;

    // Shows the question with one or two options and a decline text; gives the
    // chosen option's index, or none when the user declined or closed it.
    virtual std::optional<size_t> ask(std::string_view question,
                                      const std::vector<std::string>& options,
                                      std::string_view decline) = 0;
};

// Declines every question without showing anything.
class DeclineAtOnce final : public QuestionCallback {
public:
    std::optional<size_t> ask(std::string_view, const std::vector<std::string>&,
                              std::string_view) override {
        return std::nullopt;
    }
};

namespace question {

// Asks and keeps only an answer that names an offered option; anything else
// is a refusal.
std::optional<size_t> ask_checked(QuestionCallback& callback, std::string_view question,
                                  const std::vector<std::string>& options,
                                  std::string_view decline);

}  // namespace question

}  // namespace tavelin
