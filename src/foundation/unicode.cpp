/*
 * Answers Unicode property and case questions by binary search over the generated sorted tables.
 * Each per-character function first tests plain ASCII directly, so those bytes never reach a
 * table. The UTF-8 walkers decode with utf8::decode_next or decode_previous only at bytes of 0x80
 * and above, then call the per-character functions. without_controls feeds shown_line, trim_start
 * feeds is_blank, and for_each_word feeds split_words.
 */
#include "foundation/unicode.h"

#include <algorithm>

#include "foundation/unicode_tables.h"
#include "foundation/utf8.h"

namespace tavelin::unicode {

namespace {

// upper_bound finds the first range that starts after c. Because the table is sorted and
// non-overlapping, the range just before it is the only one that can hold c.
bool in_ranges(std::span<const tables::Range> table, char32_t c) {
    auto after = std::upper_bound(
        table.begin(), table.end(), c,
        [](char32_t value, const tables::Range& range) { return value < range.first; });
    // c lies below the start of the first range, so no range holds it.
    if (after == table.begin()) return false;
    return c <= std::prev(after)->last;
}

}  // namespace

bool is_white_space(char32_t c) {
    // ASCII white space is the space plus tab, LF, VT, FF and CR (0x09..0x0D).
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return in_ranges(tables::white_space, c);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return in_ranges(tables::alphabetic, c);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return in_ranges(tables::numeric, c);
}

bool is_alphanumeric(char32_t c) {
    return is_alphabetic(c) || is_numeric(c);
}

bool is_decimal_digit(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return in_ranges(tables::decimal_digit, c);
}

bool is_control(char32_t c) {
    // In ASCII the controls are the C0 block below 0x20 and DEL.
    if (c < 0x80) return c < 0x20 || c == 0x7F;
    return in_ranges(tables::control, c);
}

char32_t to_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const auto& runs = tables::lower_case;
    auto after = std::upper_bound(
        runs.begin(), runs.end(), c,
        [](char32_t value, const tables::CaseRun& run) { return value < run.first; });
    if (after == runs.begin()) return c;
    const tables::CaseRun& run = *std::prev(after);
    // Only every stride-th character from run.first is mapped. With stride 2, first F maps F, F+2
    // and F+4 but leaves F+1 as it is.
    if (c > run.last || (c - run.first) % run.stride != 0) return c;
    // delta may be negative, so the sum is taken in int64_t before narrowing back to char32_t.
    return static_cast<char32_t>(static_cast<int64_t>(c) + run.delta);
}

std::u32string to_upper_full(char32_t c) {
    const auto& table = tables::upper_case_full;
    auto found = std::lower_bound(
        table.begin(), table.end(), c,
        [](const tables::UpperMapping& entry, char32_t value) { return entry.code < value; });
    // A character with no entry upper-cases to itself, as a one-character string.
    if (found == table.end() || found->code != c) return std::u32string(1, c);
    std::u32string mapped;
    // Zeros pad the unused places of the fixed three-slot array and are not characters.
    for (char32_t each : found->mapped) {
        if (each != 0) mapped += each;
    }
    return mapped;
}

std::string to_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(to_lower(static_cast<char32_t>(byte)));
            ++pos;
            continue;
        }
        // Decoding and re-encoding can change the byte length, so the reserve above is only a
        // hint.
        utf8::append(out, to_lower(utf8::decode_next(utf8, pos)));
    }
    return out;
}

std::u32string full_lower_characters(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    const auto& expansions = tables::lower_case_expansions;
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c = utf8::decode_next(utf8, pos);
        auto found = std::lower_bound(
            expansions.begin(), expansions.end(), c,
            [](const tables::LowerExpansion& entry, char32_t value) { return entry.code < value; });
        // The expansion table is checked first; only characters without an entry fall back to the
        // simple mapping.
        if (found != expansions.end() && found->code == c) {
            for (char32_t mapped : found->lower) {
                if (mapped != 0) out += mapped;
            }
        } else {
            out += to_lower(c);
        }
    }
    return out;
}

// Plain ASCII is tested without decoding: trimming is on the path of every
// line of a data file.
std::string_view trim_start(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        auto byte = static_cast<unsigned char>(text[pos]);
        size_t next = pos + 1;
        char32_t c = byte;
        // decode_next moves next past the whole multi-byte sequence that starts at pos.
        if (byte >= 0x80) {
            next = pos;
            c = utf8::decode_next(text, next);
        }
        if (!is_white_space(c)) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        auto byte = static_cast<unsigned char>(text[end - 1]);
        size_t start = end - 1;
        char32_t c = byte;
        if (byte >= 0x80) {
            // decode_previous moves start back from end to the first byte of the last sequence.
            start = end;
            c = utf8::decode_previous(text, start);
        }
        if (!is_white_space(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string without_controls(std::string_view text, LineBreaks line_breaks) {
    std::string out;
    out.reserve(text.size());
    // spaced is reset only when a kept character is written. Dropped non-white controls leave it
    // set, so tab, NUL, LF becomes a single space.
    bool spaced = false;  // the last character written stands for controls
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::decode_next(text, pos);
        // With keep, LF, CR and tab pass through even though is_control counts them as controls.
        const bool kept = line_breaks == LineBreaks::keep && (c == '\n' || c == '\r' || c == '\t');
        if (kept || !is_control(c)) {
            utf8::append(out, c);
            spaced = false;
        } else if (is_white_space(c) && !spaced) {
            out += ' ';
            spaced = true;
        }
    }
    return out;
}

std::string shown_line(std::string_view text) {
    std::string line = without_controls(text, LineBreaks::to_space);
    std::string_view trimmed = trim(line);
    // trimmed is a view into line, so it must be copied out before line is destroyed. When nothing
    // was trimmed, line is returned as it is, without a second copy.
    if (trimmed.size() == line.size()) return line;
    return std::string(trimmed);
}

bool equals_ascii_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Only the ASCII letters of text are folded. An upper-case letter in lower therefore never
        // matches.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

bool is_blank(std::string_view text) {
    // trim_start alone is enough: on a text of only white space it consumes everything.
    return trim_start(text).empty();
}

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // The views point into text, so the caller's text must outlive the returned vector.
    for_each_word(text, [&](std::string_view word) { words.push_back(word); });
    return words;
}

}  // namespace tavelin::unicode
