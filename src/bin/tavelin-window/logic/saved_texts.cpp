/*
 * Builds the closing text of a window that saved several times. Each saved text is split into its
 * report lines and its final line. The count and the last save's final line make the first line,
 * and every report line follows in saving order.
 */
#include "bin/tavelin-window/logic/saved_texts.h"

#include "foundation/text_format.h"
#include "foundation/utf8.h"

namespace tavelin::saved_texts {

namespace {

struct Split {
    std::vector<std::string_view> notes;
    std::string_view last;
};

// A line becomes a note only when another line follows, so the final line stays out: "a\nb\nc"
// gives notes a and b and last c. The views point into saved.
Split split(std::string_view saved) {
    Split out;
    bool first = true;
    utf8::for_each_line(saved, [&](const utf8::Line& line) {
        if (!first) out.notes.push_back(out.last);
        out.last = line.text;
        first = false;
    });
    return out;
}

}  // namespace

std::string closing_text(const std::vector<std::string>& saved, const Wording& wording) {
    if (saved.empty()) return std::string(wording.none);
    std::vector<std::string_view> notes;
    std::string_view last;
    for (const std::string& text : saved) {
        Split parts = split(text);
        notes.insert(notes.end(), parts.notes.begin(), parts.notes.end());
        // Only the last save's final line is kept; the final lines of earlier saves are dropped.
        last = parts.last;
    }
    std::string out = saved.size() == 1 ? text::format(wording.one, last)
                                        : text::format(wording.many, saved.size(), last);
    for (std::string_view note : notes) {
        out += '\n';
        out += note;
    }
    return out;
}

}  // namespace tavelin::saved_texts
