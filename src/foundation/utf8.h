// UTF-8 at the edges: the strict check for data files, lossy decoding for
// files we only read, byte-order marks, line splitting and CR LF output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::utf8 {

// The error text of a data file read as text that is not UTF-8.
inline constexpr std::string_view invalid_message = "stream did not contain valid UTF-8";

inline constexpr char32_t replacement_character = U'\uFFFD';

// Strictly valid UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Every ill-formed sequence becomes U+FFFD (one per maximal ill-formed part).
std::string decode_lossy(std::string_view bytes);

// The text after any number of leading UTF-8 byte-order marks (EF BB BF).
std::string_view skip_byte_order_marks(std::string_view text);

// True when the bytes begin with a UTF-16 byte-order mark (FF FE or FE FF).
bool starts_with_utf16_bom(std::string_view bytes);

// Lines split at LF; a CR right before the LF is dropped. A final line end is
// optional: "a\nb\n" and "a\nb" both give two lines; "" gives none.
std::vector<std::string_view> split_lines(std::string_view text);

struct Line {
    std::string_view text;  // without its line end
    size_t start = 0;       // byte offset of the line in the whole text
    size_t number = 0;      // counted from 1, blank lines included
};

// The same lines as split_lines, with where each one begins.
std::vector<Line> split_lines_with_positions(std::string_view text);

// Calls `each(line)` with the same lines in order, without building a list
// (a list of half a million views costs more than reading a readings file).
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, next - start);
        if (end != std::string_view::npos) {
            line.remove_suffix(1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        each(Line{line, start, ++number});
        start = next;
    }
}

// "\n" becomes "\r\n" for files and the clipboard; an LF that already has its
// CR is left alone so that texts are never given a doubled CR.
std::string to_crlf(std::string_view text);

// Reads one code point at `pos` and moves past it; an ill-formed sequence
// gives U+FFFD and moves past its maximal ill-formed part. `pos` must be
// below text.size().
char32_t decode_next(std::string_view text, size_t& pos);

// Reads the code point that ends at `end` (exclusive) and moves `end` to its
// start; ill-formed bytes give U+FFFD one byte at a time. `end` must be > 0.
char32_t decode_previous(std::string_view text, size_t& end);

// Appends the code point's UTF-8 form; surrogates and values above U+10FFFF
// are written as U+FFFD.
void append(std::string& out, char32_t code_point);

std::u32string to_code_points(std::string_view text);
std::string from_code_points(std::u32string_view code_points);

}  // namespace tavelin::utf8
