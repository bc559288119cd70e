// The few Unicode properties the program needs: white space for trimming,
// lower-casing for comparisons, letters and digits for word search.
// The tables come from tools/gen_unicode_tables.py.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/utf8.h"

namespace tavelin::unicode {

// The White_Space property.
bool is_white_space(char32_t c);

// The Alphabetic property.
bool is_alphabetic(char32_t c);

// General categories Nd, Nl and No.
bool is_numeric(char32_t c);

bool is_alphanumeric(char32_t c);

// General category Nd: digits 0 to 9 of any script, not ½ or ².
bool is_decimal_digit(char32_t c);

// General category Cc: the C0 controls (NUL, tab and line feed among them),
// DEL and the C1 controls.
bool is_control(char32_t c);

// The simple lower-case mapping (the character itself when it has none).
char32_t to_lower(char32_t c);

// The full upper-case mapping: one to three characters ("ß" gives "SS").
std::u32string to_upper_full(char32_t c);

// Every character lower-cased; ill-formed bytes become U+FFFD.
std::string to_lower(std::string_view utf8);

// The text's characters, each by the full lower-case mapping, which may give
// more than one (U+0130 gives i and U+0307); ill-formed bytes become U+FFFD.
std::u32string full_lower_characters(std::string_view utf8);

// Every Unicode white-space character removed from the ends.
std::string_view trim_start(std::string_view utf8);
std::string_view trim_end(std::string_view utf8);

inline std::string_view trim(std::string_view utf8) {
    // Inline for the data files' hot path: a text that begins and ends with
    // plain ASCII that is not white space has nothing to trim.
    auto kept = [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != ' ' && (byte < 0x09 || byte > 0x0D);
    };
    if (!utf8.empty() && kept(utf8.front()) && kept(utf8.back())) return utf8;
    return trim_end(trim_start(utf8));
}

enum class LineBreaks { to_space, keep };

// The text without its control characters, for a text from outside that a
// window shows: a list row or a box ends at a NUL, and other controls show
// as boxes or nothing. A run of controls that holds white space (a tab, a
// line break) becomes one space, so that words stay apart; with `keep`, LF,
// CR and tab stay as they are. Ill-formed bytes become U+FFFD. Not trimmed.
std::string without_controls(std::string_view utf8, LineBreaks line_breaks);

// A text from outside as one line a window shows: without_controls with
// line breaks as spaces, trimmed. Empty when nothing is left.
std::string shown_line(std::string_view utf8);

// True when the text is `lower` (written in lower case) with its ASCII
// letters in any case; every other byte must match exactly.
bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower);

// True when the text is empty or only white space.
bool is_blank(std::string_view utf8);

// Calls `each(word)` with the pieces of the text between runs of white
// space, in order, without building a list.
template <typename Each>
void for_each_word(std::string_view utf8, Each&& each) {
    size_t start = std::string_view::npos;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t here = pos;
        char32_t c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            ++pos;
        } else {
            c = utf8::decode_next(utf8, pos);
        }
        if (is_white_space(c)) {
            if (start != std::string_view::npos) {
                each(utf8.substr(start, here - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) each(utf8.substr(start));
}

// The pieces of the text between runs of white space.
std::vector<std::string_view> split_words(std::string_view utf8);

}  // namespace tavelin::unicode
