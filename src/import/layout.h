// How a file nobody can read is laid out: its encoding, separator, column
// titles and kinds of lines, with numbers made 9 and rare words made x's,
// so the user can send the layout without sending their readings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

struct DecodedText {
    std::string text;  // UTF-8
    std::string encoding;
};

struct LayoutField {
    std::string text;  // quotes removed
    bool quoted = false;
    friend bool operator==(const LayoutField&, const LayoutField&) = default;
};

}  // namespace tavelin

namespace tavelin::layout {

inline constexpr std::string_view report_file_name = "layout report.txt";

// Shaped texts and the number of fields that gave each.
using CountTable = std::map<std::string, uint64_t, std::less<>>;

// Never fails: what cannot be decoded becomes U+FFFD.
DecodedText decode_text(std::string_view bytes);

// The 16-bit units of the bytes in the given order; an odd last byte is dropped.
std::vector<uint16_t> utf16_units(std::string_view bytes, bool big_endian);

// The text's lines after any leading U+FEFF.
std::vector<std::string_view> text_lines(std::string_view text);

// Occurrences of the character in the first `limit` lines.
uint64_t count_in_lines(const std::vector<std::string_view>& lines, char c, size_t limit);

// Tab, semicolon or comma, by their counts over the first 200 lines.
char choose_separator(const std::vector<std::string_view>& lines);

// A quote opens a field only at its start; the line's end closes everything.
std::vector<LayoutField> split_fields(std::string_view line, char separator);

// More than two lines of more than two fields.
bool looks_like_table(std::string_view text);

std::string digits_to_nines(std::string_view text);
std::string letters_to_xs(std::string_view text);

// Titles keep their letters; only numbers become 9.
std::vector<LayoutField> shape_titles(const std::vector<LayoutField>& fields);
// The non-blank fields' texts with numbers made 9, as the word counts use them.
std::vector<std::string> shape_texts(const std::vector<LayoutField>& fields);
// Numbers made 9, and letters made x unless the shaped text is in more
// than nine fields of the file.
std::vector<LayoutField> shape_example_fields(const std::vector<LayoutField>& fields,
                                              const CountTable& counts);

// Each field's text, a quoted one back between double quotes.
std::vector<std::string> requote_fields(const std::vector<LayoutField>& fields);
std::string join_fields(const std::vector<std::string>& texts, char separator);

// The field count with the most lines; a tie goes to the larger count.
std::optional<size_t> most_common_count(const std::map<size_t, uint64_t>& counts);

// The trimmed, non-empty values at `column` of the rows given.
std::vector<std::string_view> column_samples(
    const std::vector<const std::vector<LayoutField>*>& rows, size_t column);

// The runs of ASCII digits.
std::vector<std::string_view> digit_runs(std::string_view text);

// The largest number of each part over every value's runs.
std::vector<uint64_t> part_maxima(const std::vector<std::vector<std::string_view>>& runs);

// The whole report, CR LF line ends.
std::string layout_report(std::string_view bytes, std::string_view contact_address);

}  // namespace tavelin::layout
