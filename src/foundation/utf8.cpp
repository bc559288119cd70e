/*
 * Checks, repairs and walks UTF-8 text, and converts line ends. The private step decoder decides
 * what a well-formed sequence is, and is_valid, decode_lossy, decode_next, decode_previous and
 * to_code_points all call it, so they agree byte for byte on where an ill-formed part ends. append
 * is its inverse: decode_lossy uses it to write U+FFFD, and from_code_points uses it for every
 * value. Line splitting lives in the header's for_each_line, and the two split functions here only
 * collect its lines.
 */
#include "foundation/utf8.h"

#include <cstdint>
#include <cstring>

namespace tavelin::utf8 {

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// Inclusive at both ends.
bool in(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes one sequence at `pos`. On an ill-formed sequence `valid` is false
// and `pos` moves past its maximal ill-formed part (at least one byte).
char32_t step(std::string_view text, size_t& pos, bool& valid) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    valid = true;
    // A byte below 80 is a whole one-byte sequence and is always well formed.
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length = 0;
    // The allowed range of the second byte; some lead bytes narrow it below, while the third and
    // fourth bytes always take 80..BF.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    char32_t value = 0;
    // C0 and C1 are left out because they could only start overlong two-byte forms.
    if (in(lead, 0xC2, 0xDF)) {
        length = 2;
        value = lead & 0x1F;
    } else if (in(lead, 0xE0, 0xEF)) {
        length = 3;
        value = lead & 0x0F;
        // E0 needs A0 or more so the value reaches U+0800 and is not overlong; ED stops at 9F so
        // the surrogates U+D800..U+DFFF are refused.
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (in(lead, 0xF0, 0xF4)) {
        length = 4;
        value = lead & 0x07;
        // F0 needs 90 or more to reach U+10000; F4 stops at 8F so nothing above U+10FFFF is
        // produced.
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        // A stray continuation byte, or a lead of C0, C1 or F5..FF, is a one-byte ill-formed part.
        valid = false;
        ++pos;
        return replacement_character;
    }
    size_t i = pos + 1;
    for (size_t n = 1; n < length; ++n, ++i) {
        unsigned char low = n == 1 ? second_low : 0x80;
        unsigned char high = n == 1 ? second_high : 0xBF;
        // The failing byte is not consumed, so it starts the next step: for E2 82 41 the part E2
        // 82 gives one U+FFFD and 41 is then read as "A".
        if (i >= text.size() || !in(byte(i), low, high)) {
            valid = false;
            pos = i;
            return replacement_character;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    return value;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    // Data files are mostly plain ASCII, which is seen eight bytes at a time.
    constexpr uint64_t high_bits = 0x8080808080808080ull;
    size_t pos = 0;
    bool valid = true;
    while (pos < bytes.size()) {
        // A word is tested only when eight whole bytes remain, and memcpy avoids an unaligned
        // load; if any byte has its high bit set, one sequence is stepped and the word test
        // resumes from the new position.
        if (pos + 8 <= bytes.size()) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + pos, 8);
            if ((word & high_bits) == 0) {
                pos += 8;
                continue;
            }
        }
        step(bytes, pos, valid);
        if (!valid) return false;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    // Valid input is copied unchanged, so most files skip the per-sequence rebuild below.
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t start = pos;
        bool valid = true;
        char32_t c = step(bytes, pos, valid);
        // Well-formed sequences are copied as their own bytes rather than re-encoded.
        if (valid) {
            out.append(bytes.substr(start, pos - start));
        } else {
            append(out, c);
        }
    }
    return out;
}

std::string_view skip_byte_order_marks(std::string_view text) {
    while (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
    return text;
}

bool starts_with_utf16_bom(std::string_view bytes) {
    return bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
}

std::vector<Line> split_lines_with_positions(std::string_view text) {
    std::vector<Line> lines;
    for_each_line(text, [&](const Line& line) { lines.push_back(line); });
    return lines;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](const Line& line) { lines.push_back(line.text); });
    return lines;
}

std::string to_crlf(std::string_view text) {
    std::string out;
    // Room for one added CR per sixteen bytes; more line ends only cost a regrowth.
    out.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // "a\r\nb\nc" becomes "a\r\nb\r\nc"; an LF at offset zero always gets a CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

char32_t decode_next(std::string_view text, size_t& pos) {
    bool valid = true;
    return step(text, pos, valid);
}

char32_t decode_previous(std::string_view text, size_t& end) {
    // A sequence is at most four bytes: try each possible start.
    for (size_t back = 1; back <= 4 && back <= end; ++back) {
        size_t start = end - back;
        auto byte = static_cast<unsigned char>(text[start]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t pos = start;
        bool valid = true;
        char32_t c = step(text, pos, valid);
        // The candidate must decode cleanly and end exactly at end: for C3 A9 with end 2, back 2
        // finds C3, step stops at 2, and end becomes 0.
        if (valid && pos == end) {
            end = start;
            return c;
        }
        // Any other outcome means the bytes up to end are not one sequence, so no earlier start is
        // tried.
        break;
    }
    // A lone A9 with end 1 is only a continuation byte, so end moves to 0 and U+FFFD is returned.
    --end;
    return replacement_character;
}

void append(std::string& out, char32_t c) {
    // Replaced first, so the branches below only see values they can encode.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_character;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string to_code_points(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the result's length.
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) out += decode_next(text, pos);
    return out;
}

std::string from_code_points(std::u32string_view code_points) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points) append(out, c);
    return out;
}

}  // namespace tavelin::utf8
