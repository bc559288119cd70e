/*
 * Shows message boxes and yes/no questions, writes each shown text and each answer to the problem
 * log, and keeps the last shown text per thread so that an unchanged focus move is not logged
 * twice. A question with several options is mapped onto Yes/No/Cancel. question_box builds the
 * text and flags, and question_answer turns the box's answer back into an option index. Small text
 * helpers convert line ends and capitalise the first character.
 */
#include "bin/tavelin-window/logic/messages.h"

#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "foundation/version.h"

namespace tavelin::messages {

namespace {

// Counted in code points, not bytes. A longer "Moved to" text is cut to this many and gets "..."
// appended.
constexpr size_t moved_to_limit = 300;

// Only the user-interface thread shows texts; each thread keeps its own.
thread_local std::string last_shown_text;

// Trimmed and reduced to LF line ends, so "Save\r\n" and "Save" compare equal as last shown texts.
std::string normalised(std::string_view text) {
    return crlf_to_lf(unicode::trim(text));
}

bool ask(shell::WindowHandle owner, std::string_view question, unsigned flags) {
    int answer = shell::services().message_box(owner, question, question_caption(), flags);
    bool yes = answer == shell::answer::yes;
    problem_log::detail(text::format("Question: {} Answer: {}", question, yes ? "Yes" : "No"));
    return yes;
}

}  // namespace

std::string question_caption() {
    return text::format("{} question", version::product_name);
}

bool reads_as_failure(std::string_view text) {
    std::string lower = unicode::to_lower(text);
    // The space before "error" keeps words that merely end in it, such as "terror", from counting.
    for (std::string_view word : {"could not", "couldn't", "failed", " error"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

void log_shown_message(std::string_view kind, std::string_view text) {
    set_last_shown_text(text);
    LogLevel level = reads_as_failure(text) ? LogLevel::error : LogLevel::detail;
    problem_log::write(level, text::format("{}: {}", kind, text));
}

void set_last_shown_text(std::string_view text) {
    last_shown_text = normalised(text);
}

std::string swap_last_shown_text(std::string_view text) {
    // The moved-from string is overwritten on the next line, so only the previous normalised text
    // leaves.
    std::string previous = std::move(last_shown_text);
    last_shown_text = normalised(text);
    return previous;
}

void note_focus_move(std::string_view text) {
    // Below the most verbose log level nothing is done, and the last shown text is not updated
    // either.
    if (problem_log::level() != problem_log::level_everything) return;
    std::string shown;
    shown.reserve(text.size());
    // Every '&' is dropped, "&&" included, so "&Save" is compared and logged as "Save".
    for (char c : text) {
        if (c != '&') shown += c;
    }
    std::string previous = swap_last_shown_text(shown);
    // The swap has already stored the new text, so an equal text updates nothing and logs nothing.
    if (previous == normalised(shown)) return;
    std::u32string points = utf8::to_code_points(shown);
    // Example: 350 code points become the first 300 plus "...".
    if (points.size() > moved_to_limit) {
        shown = utf8::from_code_points(std::u32string_view(points).substr(0, moved_to_limit));
        shown += "...";
    }
    problem_log::detail(text::format("Moved to: {}", shown));
}

void message_box(shell::WindowHandle owner, std::string_view text) {
    log_shown_message("Message", text);
    shell::services().message_box(owner, text, version::product_name,
                                  shell::box::ok | shell::box::icon_information);
}

std::string finished_text(std::string_view what, std::string_view where) {
    return text::format("{} has finished. Press OK to go to the {}.", what, where);
}

bool ask_yes_no(shell::WindowHandle owner, std::string_view question) {
    return ask(owner, question, shell::box::yes_no | shell::box::icon_question);
}

bool ask_yes_no_default_no(shell::WindowHandle owner, std::string_view question) {
    return ask(owner, question,
               shell::box::yes_no | shell::box::icon_question | shell::box::default_button2);
}

QuestionBox question_box(std::string_view question, const std::vector<std::string>& options,
                         std::string_view decline) {
    QuestionBox box;
    box.text = text::format("{}\n\n", question);
    // With two or more options, Yes is options[0], No is options[1] and Cancel declines, which is
    // the default. Options after the second are not shown. With one option, No declines and is the
    // default.
    if (options.size() >= 2) {
        box.text += text::format("Yes: {}.\nNo: {}.\nCancel: {}.", options[0], options[1], decline);
        box.flags =
            shell::box::yes_no_cancel | shell::box::icon_question | shell::box::default_button3;
    } else {
        box.text += text::format("Yes: {}.\nNo: {}.", options.empty() ? "" : options[0], decline);
        box.flags = shell::box::yes_no | shell::box::icon_question | shell::box::default_button2;
    }
    return box;
}

std::optional<size_t> question_answer(int box_answer, size_t option_count) {
    // Inverse of question_box: with one option No means decline, and Cancel or a closed box always
    // declines.
    if (box_answer == shell::answer::yes) return 0;
    if (box_answer == shell::answer::no && option_count >= 2) return 1;
    return std::nullopt;
}

std::optional<size_t> BoxQuestions::ask(std::string_view question,
                                        const std::vector<std::string>& options,
                                        std::string_view decline) {
    // No box is shown without options.
    if (options.empty()) return std::nullopt;
    QuestionBox box = question_box(question, options, decline);
    int answer = shell::services().message_box(owner_, box.text, question_caption(), box.flags);
    return question_answer(answer, options.size());
}

std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF is dropped; a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string results_box_text(std::string_view text) {
    // Input with mixed CR LF and LF ends is first reduced to LF before utf8::to_crlf converts it
    // for the box.
    return utf8::to_crlf(crlf_to_lf(text));
}

std::string capitalize_first(std::string_view text) {
    if (text.empty()) return {};
    size_t after = 0;
    // decode_next moves `after` past the first character's bytes. Full upper-casing may yield
    // several characters, as "ß" gives "SS".
    char32_t first = utf8::decode_next(text, after);
    std::string out;
    for (char32_t c : unicode::to_upper_full(first)) utf8::append(out, c);
    out += text.substr(after);
    return out;
}

std::string_view secret_label(bool is_email) {
    return is_email ? problem_log::email_label : problem_log::key_label;
}

}  // namespace tavelin::messages
