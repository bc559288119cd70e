/*
 * Builds a plain-text layout report for a readings file that could not be read, so the file's
 * shape can be sent without its values. layout_report decodes the bytes to UTF-8 (decode_text),
 * splits them into lines, picks a separator and splits each line into fields. It then finds the
 * usual column count and a title line, and counts each digit-shaped field text over the other
 * lines. That CountTable decides which words in the example lines stay readable and which become
 * x's. Columns whose values look like dates or times get the largest number seen in each part of
 * them.
 */
#include "import/layout.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin::layout {

namespace {

// How many leading lines choose_separator counts separators in.
constexpr size_t separator_lines = 200;
// The most distinct example lines the report lists before it stops.
constexpr size_t most_kinds = 40;
// A shaped text in more fields than this is a common word (a device name,
// a column's fixed value), not something personal.
constexpr uint64_t common_field_count = 9;

// Turns UTF-16 code units into UTF-8, joining a high and a following low surrogate into one code
// point. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string from_utf16(const std::vector<uint16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        // Widened to char32_t so the surrogate arithmetic below cannot overflow 16 bits.
        char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            char32_t low = units[++i];
            utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            // A lone surrogate is written as U+FFFD by append.
            utf8::append(out, unit);
        }
    }
    return out;
}

// Calls `each` with every character of the UTF-8 text, and appends to `out`
// what it returns (the character itself, or a replacement).
template <typename Map>
std::string map_characters(std::string_view text, Map&& map) {
    std::string out;
    out.reserve(text.size());
    // decode_next advances pos past each decoded character, so the loop steps by whole characters,
    // not bytes.
    for (size_t pos = 0; pos < text.size();) {
        char32_t c = utf8::decode_next(text, pos);
        utf8::append(out, map(c));
    }
    return out;
}

// True as soon as one character passes unicode::is_alphabetic; empty text has none.
bool has_letter(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (unicode::is_alphabetic(utf8::decode_next(text, pos))) return true;
    }
    return false;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Any separator other than tab or semicolon is reported as commas.
std::string_view separator_name(char separator) {
    if (separator == '\t') return "tabs";
    if (separator == ';') return "semicolons";
    return "commas";
}

// Every value written with digits and the characters of dates and times
// only, at least two different ones, all with the same three or more short
// runs of digits.
bool is_date_time_column(const std::vector<std::string_view>& values) {
    if (values.empty()) return false;
    // Besides separators, these are the letters of T/Z stamps and AM/PM markers, in either case.
    constexpr std::string_view allowed = "-/.: TZAMPamp";
    for (std::string_view value : values) {
        bool digit = false;
        for (char c : value) {
            if (is_ascii_digit(c)) {
                digit = true;
            } else if (allowed.find(c) == std::string_view::npos) {
                return false;
            }
        }
        if (!digit) return false;
    }
    // A column repeating one value is not taken for dates, even if that value looks like one.
    const bool two_different = std::any_of(values.begin(), values.end(),
                                           [&](std::string_view v) { return v != values.front(); });
    if (!two_different) return false;
    // The first value fixes the part count; values shaped d/m/yyyy h:mm give five runs, and every
    // other value must give five too.
    const size_t parts = digit_runs(values.front()).size();
    if (parts < 3) return false;
    for (std::string_view value : values) {
        std::vector<std::string_view> runs = digit_runs(value);
        if (runs.size() != parts) return false;
        for (std::string_view run : runs) {
            if (run.size() > 4) return false;
        }
    }
    return true;
}

}  // namespace

// Pairs bytes into 16-bit units in the chosen byte order. For example, bytes 41 00 give 0x0041
// little-endian and 0x4100 big-endian.
std::vector<uint16_t> utf16_units(std::string_view bytes, bool big_endian) {
    std::vector<uint16_t> units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]));
        auto second = static_cast<uint16_t>(static_cast<unsigned char>(bytes[i + 1]));
        units.push_back(big_endian ? static_cast<uint16_t>(first << 8 | second)
                                   : static_cast<uint16_t>(second << 8 | first));
    }
    return units;
}

// Byte order marks are checked before UTF-8 validity, so a marked file is named by its mark. The
// two mark bytes are cut off before the UTF-16 units are read.
DecodedText decode_text(std::string_view bytes) {
    if (bytes.size() >= 2) {
        if (bytes[0] == '\xFF' && bytes[1] == '\xFE') {
            return {from_utf16(utf16_units(bytes.substr(2), false)), "UTF-16 (little-endian)"};
        }
        if (bytes[0] == '\xFE' && bytes[1] == '\xFF') {
            return {from_utf16(utf16_units(bytes.substr(2), true)), "UTF-16 (big-endian)"};
        }
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return {utf8::decode_lossy(bytes.substr(3)), "UTF-8 with a byte order mark"};
    }
    // Valid UTF-8 with no mark is kept byte for byte; only invalid text goes through the lossy
    // decoder.
    if (utf8::is_valid(bytes)) return {std::string(bytes), "UTF-8"};
    return {utf8::decode_lossy(bytes), "not UTF-8 (perhaps an older Windows code page)"};
}

std::vector<std::string_view> text_lines(std::string_view text) {
    return utf8::split_lines(utf8::skip_byte_order_marks(text));
}

// Counts single bytes, so only ASCII separators can be counted this way.
uint64_t count_in_lines(const std::vector<std::string_view>& lines, char c, size_t limit) {
    uint64_t count = 0;
    for (size_t i = 0; i < lines.size() && i < limit; ++i) {
        count += static_cast<uint64_t>(std::count(lines[i].begin(), lines[i].end(), c));
    }
    return count;
}

// Ties go to comma. Tabs must beat both others, and semicolons must beat commas. With 10 tabs and
// 10 commas the result is ','; with no separators at all it is also ','.
char choose_separator(const std::vector<std::string_view>& lines) {
    const uint64_t commas = count_in_lines(lines, ',', separator_lines);
    const uint64_t semicolons = count_in_lines(lines, ';', separator_lines);
    const uint64_t tabs = count_in_lines(lines, '\t', separator_lines);
    if (tabs > commas && tabs > semicolons) return '\t';
    if (semicolons > commas) return ';';
    return ',';
}

// A small state machine. at_start is true at the line's start and after each separator, so only a
// quote opening a field starts quoting. Inside quotes, a doubled quote is one literal quote and
// separators are kept as text. For example, "a,""b""",c gives the quoted field a,"b" and the field
// c. An empty line gives one empty field.
std::vector<LayoutField> split_fields(std::string_view line, char separator) {
    std::vector<LayoutField> fields;
    LayoutField field;
    bool at_start = true;
    bool in_quotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field.text += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field.text += c;
            }
        } else if (c == separator) {
            fields.push_back(std::move(field));
            field = {};
            at_start = true;
            // Skips the at_start reset below, so the next character is still at a field's start.
            continue;
        } else if (c == '"' && at_start) {
            field.quoted = true;
            in_quotes = true;
        } else {
            field.text += c;
        }
        // After the closing quote, any further characters are appended unquoted to the same field.
        at_start = false;
    }
    fields.push_back(std::move(field));
    return fields;
}

bool looks_like_table(std::string_view text) {
    std::vector<std::string_view> lines = text_lines(text);
    const char separator = choose_separator(lines);
    int wide = 0;
    for (std::string_view line : lines) {
        // The increment runs only for lines wider than two fields, so the third such line returns
        // true.
        if (split_fields(line, separator).size() > 2 && ++wide > 2) return true;
    }
    return false;
}

std::string digits_to_nines(std::string_view text) {
    // Any character unicode::is_numeric accepts becomes 9, not only ASCII digits.
    return map_characters(text, [](char32_t c) { return unicode::is_numeric(c) ? U'9' : c; });
}

std::string letters_to_xs(std::string_view text) {
    return map_characters(text, [](char32_t c) { return unicode::is_alphabetic(c) ? U'x' : c; });
}

std::vector<LayoutField> shape_titles(const std::vector<LayoutField>& fields) {
    std::vector<LayoutField> shaped;
    shaped.reserve(fields.size());
    for (const LayoutField& field : fields)
        shaped.push_back({digits_to_nines(field.text), field.quoted});
    return shaped;
}

std::vector<std::string> shape_texts(const std::vector<LayoutField>& fields) {
    std::vector<std::string> texts;
    for (const LayoutField& field : fields) {
        // Blank fields are left out, so they never enter the word counts.
        if (!unicode::is_blank(field.text)) texts.push_back(digits_to_nines(field.text));
    }
    return texts;
}

// A text seen in nine or fewer fields becomes x's. One that does not occur in the counts does too,
// for example one that appears only on the title line. For example, "Sensor" seen in 12 fields
// stays, while a name seen in 2 becomes "xxxxx".
std::vector<LayoutField> shape_example_fields(const std::vector<LayoutField>& fields,
                                              const CountTable& counts) {
    std::vector<LayoutField> shaped;
    shaped.reserve(fields.size());
    for (const LayoutField& field : fields) {
        std::string text = digits_to_nines(field.text);
        auto found = counts.find(text);
        if (found == counts.end() || found->second <= common_field_count)
            text = letters_to_xs(text);
        shaped.push_back({std::move(text), field.quoted});
    }
    return shaped;
}

std::vector<std::string> requote_fields(const std::vector<LayoutField>& fields) {
    std::vector<std::string> texts;
    texts.reserve(fields.size());
    for (const LayoutField& field : fields) {
        texts.push_back(field.quoted ? "\"" + field.text + "\"" : field.text);
    }
    return texts;
}

std::string join_fields(const std::vector<std::string>& texts, char separator) {
    std::string line;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) line += separator;
        line += texts[i];
    }
    return line;
}

// Returns nothing for an empty map. With {3: 5 lines, 4: 5 lines} the answer is 4.
std::optional<size_t> most_common_count(const std::map<size_t, uint64_t>& counts) {
    std::optional<size_t> best;
    uint64_t best_lines = 0;
    // Ascending field counts, so `>=` lets a tie go to the larger count.
    for (const auto& [field_count, lines] : counts) {
        if (lines >= best_lines) {
            best = field_count;
            best_lines = lines;
        }
    }
    return best;
}

// Rows too short for the column are skipped, not counted as empty.
std::vector<std::string_view> column_samples(
    const std::vector<const std::vector<LayoutField>*>& rows, size_t column) {
    std::vector<std::string_view> values;
    for (const std::vector<LayoutField>* row : rows) {
        if (column >= row->size()) continue;
        std::string_view value = unicode::trim((*row)[column].text);
        if (!value.empty()) values.push_back(value);
    }
    return values;
}

// Only ASCII digits form runs; every other byte just separates them. For example, "12:5 am" gives
// "12" and "5".
std::vector<std::string_view> digit_runs(std::string_view text) {
    std::vector<std::string_view> runs;
    size_t i = 0;
    while (i < text.size()) {
        if (!is_ascii_digit(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && is_ascii_digit(text[i])) ++i;
        runs.push_back(text.substr(start, i - start));
    }
    return runs;
}

// Takes the maximum position by position across values. For example, runs [3, 15] and [12, 7] give
// [12, 15]. The cap keeps number * 10 + 9 below UINT64_MAX.
std::vector<uint64_t> part_maxima(const std::vector<std::vector<std::string_view>>& runs) {
    std::vector<uint64_t> maxima;
    for (const std::vector<std::string_view>& value : runs) {
        for (size_t part = 0; part < value.size(); ++part) {
            uint64_t number = 0;
            // Runs are at most four digits by the time they get here; cap anyway.
            for (char c : value[part]) {
                number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c - '0'),
                                            UINT64_MAX / 20);
            }
            if (part >= maxima.size())
                maxima.push_back(number);
            else
                maxima[part] = std::max(maxima[part], number);
        }
    }
    return maxima;
}

std::string layout_report(std::string_view bytes, std::string_view contact_address) {
    const DecodedText decoded = decode_text(bytes);
    const std::vector<std::string_view> lines = text_lines(decoded.text);
    const char separator = choose_separator(lines);
    std::vector<std::vector<LayoutField>> split;
    split.reserve(lines.size());
    for (std::string_view line : lines) split.push_back(split_fields(line, separator));

    // Lines with fewer than two fields do not vote on the column count.
    std::map<size_t, uint64_t> field_counts;
    for (const auto& fields : split) {
        if (fields.size() >= 2) ++field_counts[fields.size()];
    }
    const std::optional<size_t> columns = most_common_count(field_counts);

    // The title is the first line with the usual column count and at least one letter in a field.
    std::optional<size_t> title;  // index into lines
    if (columns) {
        for (size_t i = 0; i < split.size(); ++i) {
            if (split[i].size() == *columns &&
                std::any_of(split[i].begin(), split[i].end(),
                            [](const LayoutField& f) { return has_letter(f.text); })) {
                title = i;
                break;
            }
        }
    }

    CountTable counts;
    for (size_t i = 0; i < split.size(); ++i) {
        // Comparing with an empty optional is always false, so without a title no line is skipped.
        // The title line is left out so its words do not count toward being common.
        if (i == title) continue;
        for (std::string& text : shape_texts(split[i])) {
            auto found = counts.find(text);
            if (found == counts.end())
                counts.emplace(std::move(text), 1);
            else
                ++found->second;
        }
    }

    std::vector<std::string> out;
    out.push_back("Layout report from Tavelin");
    out.push_back("");
    out.push_back(
        "This report shows how your readings file is laid out, so support for it can be added to "
        "the program. Every number has been changed to 9, and words that appear only once or "
        "twice, "
        "such as names, have been changed to x's. Your readings are not in it.");
    out.push_back("");
    out.push_back("You are welcome to remove anything you would rather not send.");
    out.push_back("");
    out.push_back("To help, email this file, \"" + std::string(report_file_name) +
                  "\", as an attachment to " + std::string(contact_address) +
                  ". Your own readings file stays on your computer. Thank you!");
    out.push_back("");
    out.push_back("----------");
    out.push_back("");
    out.push_back("Text: " + decoded.encoding + ".");
    out.push_back("Columns are separated by " + std::string(separator_name(separator)) + ".");
    out.push_back("");
    if (title) {
        // Line numbers in the report start at 1.
        out.push_back("Column titles (line " + std::to_string(*title + 1) + "):");
        out.push_back(join_fields(requote_fields(shape_titles(split[*title])), separator));
    } else {
        out.push_back("No line of column titles was found.");
    }
    out.push_back("");
    out.push_back("Example lines, one of each kind, with every number changed to 9:");
    std::unordered_set<std::string> listed;
    // Lines that shape to the same text are listed once, under the first line number. The note
    // about left-out kinds is added only when a new kind would exceed most_kinds.
    for (size_t i = 0; i < split.size(); ++i) {
        if (i == title) continue;
        std::string shaped =
            join_fields(requote_fields(shape_example_fields(split[i], counts)), separator);
        if (listed.contains(shaped)) continue;
        if (listed.size() == most_kinds) {
            out.push_back("(More kinds of lines were left out to keep this short.)");
            break;
        }
        out.push_back("Line " + std::to_string(i + 1) + ": " + shaped);
        listed.insert(std::move(shaped));
    }
    out.push_back("");

    std::vector<std::string> dates;
    if (columns) {
        std::vector<const std::vector<LayoutField>*> rows;
        for (size_t i = 0; i < split.size(); ++i) {
            // Only lines with exactly the usual column count, other than the title, are checked
            // for date and time columns.
            if (i != title && split[i].size() == *columns) rows.push_back(&split[i]);
        }
        for (size_t column = 0; column < *columns; ++column) {
            const std::vector<std::string_view> values = column_samples(rows, column);
            if (!is_date_time_column(values)) continue;
            std::vector<std::vector<std::string_view>> runs;
            runs.reserve(values.size());
            for (std::string_view value : values) runs.push_back(digit_runs(value));
            std::string maxima;
            for (uint64_t number : part_maxima(runs)) {
                if (!maxima.empty()) maxima += ", ";
                maxima += std::to_string(number);
            }
            std::string name;
            // The column's title, with digits made 9, names the column when the title line reaches
            // it.
            if (title && column < split[*title].size()) {
                name = " (" +
                       std::string(unicode::trim(digits_to_nines(split[*title][column].text))) +
                       ")";
            }
            dates.push_back("Column " + std::to_string(column + 1) + name +
                            ": the largest number seen in each part is " + maxima + ".");
        }
    }
    if (!dates.empty()) {
        out.push_back("Dates and times:");
        out.insert(out.end(), dates.begin(), dates.end());
    }

    std::string report;
    for (const std::string& line : out) {
        report += line;
        // Every line, the last included, ends in CR LF.
        report += "\r\n";
    }
    return report;
}

}  // namespace tavelin::layout
