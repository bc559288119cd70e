/*
 * Asks a question through the callback and accepts only answers that are valid option indices.
 */
#include "foundation/question.h"

namespace tavelin::question {

std::optional<size_t> ask_checked(QuestionCallback& callback, std::string_view question,
                                  const std::vector<std::string>& options,
                                  std::string_view decline) {
    std::optional<size_t> answer = callback.ask(question, options, decline);
    // An answer of 3 with three options is handled like a decline.
    if (answer && *answer < options.size()) return answer;
    return std::nullopt;
}

}  // namespace tavelin::question
