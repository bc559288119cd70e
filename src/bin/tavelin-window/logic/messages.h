// How every window talks to the user: information boxes, yes/no questions,
// the question box behind QuestionCallback, and what each shown text leaves
// in the problem log. The parts that need a window (focus, the Results box)
// are in messages_win32.h; these are plain and go through the shell services.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/tavelin-window/logic/shell_services.h"
#include "foundation/problem_log.h"
#include "foundation/question.h"

namespace tavelin::messages {

// "Tavelin question".
std::string question_caption();

// True when the lower-cased text holds "could not", "couldn't", "failed" or
// " error" (with its space: a text that begins with "Error" does not count).
bool reads_as_failure(std::string_view text);

// Remembers the text as last shown and logs "{kind}: {text}", at ERROR when it
// reads as a failure, else at DETAIL.
void log_shown_message(std::string_view kind, std::string_view text);

// The last shown text of this thread: trimmed, CR LF made LF.
void set_last_shown_text(std::string_view text);
// Stores the text the same way and gives the one stored before.
std::string swap_last_shown_text(std::string_view text);

// The focus moved to a control showing `text`: at level everything, logs
// "Moved to: {}" with the text without "&", cut at 300 characters with "...",
// unless that text was the last one shown.
void note_focus_move(std::string_view text);

// An information box with the product name as caption; the text is logged
// under "Message".
void message_box(shell::WindowHandle owner, std::string_view text);

// "{what} has finished. Press OK to go to the {where}."
std::string finished_text(std::string_view what, std::string_view where);

// A Yes/No question box; true only for Yes. Logged as "Question: {} Answer: {}".
bool ask_yes_no(shell::WindowHandle owner, std::string_view question);
bool ask_yes_no_default_no(shell::WindowHandle owner, std::string_view question);

// The question box of QuestionCallback: text and flags.
struct QuestionBox {
    std::string text;
    unsigned flags = 0;
};
// One option: Yes and No, No the default. Two: Yes, No and Cancel, Cancel the
// default. A third option is never shown.
QuestionBox question_box(std::string_view question, const std::vector<std::string>& options,
                         std::string_view decline);
// The option chosen by the box's answer: Yes 0; No 1 with two options and
// none with one; anything else none.
std::optional<size_t> question_answer(int box_answer, size_t option_count);

// The windows' QuestionCallback: a question box owned by the remembered
// window. Nothing is logged.
class BoxQuestions final : public QuestionCallback {
public:
    explicit BoxQuestions(shell::WindowHandle owner) : owner_(owner) {}
    std::optional<size_t> ask(std::string_view question, const std::vector<std::string>& options,
                              std::string_view decline) override;
    void set_owner(shell::WindowHandle owner) { owner_ = owner; }

private:
    shell::WindowHandle owner_;
};

// Every CR LF replaced by LF; a lone CR or LF stays.
std::string crlf_to_lf(std::string_view text);

// The text for a results box: every line end CR LF, whatever the text had.
std::string results_box_text(std::string_view text);

// The first character upper-cased (which may make it longer), the rest as it is.
std::string capitalize_first(std::string_view text);

// How a secret field's text appears in the log instead of itself.
std::string_view secret_label(bool is_email);

}  // namespace tavelin::messages
