/*
 * Reads a glucose export into LibreFile rows and then into readings. read_libreview skips byte
 * order marks and takes tab or comma from the first non-blank line. It looks for a title line
 * containing "device timestamp" in the first ten lines and maps the needed columns from it, or
 * falls back to fixed positions. mmol/L titles or fractional values reject the whole file with
 * mmol_message. Each remaining line becomes a LibreRow, or a LineProblem that is kept while
 * reading goes on. Dates are stored as raw numbers, so to_readings can later apply day-first or
 * month-first order and sort the problems by line.
 */
#include "import/libre.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "foundation/utf8.h"
#include "import/dexcom.h"

namespace tavelin::libre {

namespace {

// Only the first lines may hold the column titles.
constexpr uint64_t title_search_lines = 10;

// Column positions; the defaults are used when no title line is found.
struct Columns {
    size_t serial = 1;
    size_t time = 2;
    size_t record_type = 3;
    size_t historic = 4;
    std::optional<size_t> scan = 5;

    // A line must reach every needed column; the scan column is not needed.
    size_t widest() const { return std::max({serial, time, record_type, historic}); }
};

// The line that holds the first character that is not white space is the
// first line that is not blank.
char separator_of(std::string_view text) {
    // first is the index of the first non-white-space byte; if all the text is blank, comma is
    // assumed.
    const size_t first = text.size() - unicode::trim_start(text).size();
    if (first == text.size()) return ',';
    // The search for the line start goes backwards from first, so it finds the newline just before
    // that line.
    const size_t start = text.rfind('\n', first);
    const size_t from = start == std::string_view::npos ? 0 : start + 1;
    const size_t end = text.find('\n', first);
    // A single tab anywhere on that line makes the whole file tab-separated. For example,
    // "\n\nA\tB\n" gives the line "A\tB" and so '\t'.
    return text.substr(from, end - from).find('\t') == std::string_view::npos ? ',' : '\t';
}

// The text up to the end of its tenth line: the lines where titles may stand.
std::string_view first_lines(std::string_view text) {
    // end moves past one newline per pass. A text with fewer than ten lines is returned whole.
    size_t end = 0;
    for (uint64_t i = 0; i < title_search_lines && end < text.size(); ++i) {
        size_t feed = text.find('\n', end);
        end = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return text.substr(0, end);
}

// True when the text, lower-cased, begins with `lower` (ASCII, lower case),
// without lower-casing the whole line.
bool starts_lowered(std::string_view text, std::string_view lower) {
    size_t pos = 0;
    for (char wanted : lower) {
        if (pos >= text.size()) return false;
        // One character is decoded per wanted ASCII byte and compared after lower-casing.
        if (unicode::to_lower(utf8::decode_next(text, pos)) != static_cast<char32_t>(wanted)) {
            return false;
        }
    }
    return true;
}

// Comma lines go to the Dexcom CSV splitter. Tab lines are cut at every tab with no quote handling
// and give views into the line. An empty line gives one empty field.
void split_into(std::string_view line, char separator, std::vector<std::string_view>& fields,
                std::string& storage) {
    if (separator == ',') return dexcom::split_csv_line_into(line, fields, storage);
    fields.clear();
    for (size_t from = 0;;) {
        size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab - from));
        if (tab == std::string_view::npos) return;
        from = tab + 1;
    }
}

struct TitleSearch {
    std::optional<uint64_t> line;
    std::optional<Columns> columns;
    std::string message;  // set when the titles make the file unreadable
};

// Only the first line whose lower-cased text contains "device timestamp" is used. Its titles are
// normalized before lookup, so spacing, case and punctuation other than '/' do not matter. line is
// set even when a message makes the titles unusable.
TitleSearch find_titles(std::string_view head, char separator) {
    TitleSearch found;
    std::vector<std::string_view> views;
    std::string storage;
    utf8::for_each_line(head, [&](const utf8::Line& line) {
        if (found.line) return;
        if (unicode::to_lower(line.text).find("device timestamp") == std::string::npos) return;
        found.line = line.number;
        split_into(line.text, separator, views, storage);
        const std::vector<std::string> titles =
            normalize_titles(std::vector<std::string>(views.begin(), views.end()));
        std::optional<size_t> serial = column_index(titles, "serial number");
        std::optional<size_t> time = column_index(titles, "device timestamp");
        std::optional<size_t> record_type = column_index(titles, "record type");
        std::optional<size_t> historic = column_index(titles, "historic glucose mg/dl");
        if (serial && time && record_type && historic) {
            found.columns = Columns{*serial, *time, *record_type, *historic,
                                    column_index(titles, "scan glucose mg/dl")};
        } else if (column_index(titles, "historic glucose mmol/l")) {
            found.message = std::string(mmol_message);
        } else {
            found.message = text::format(
                "Column titles were found on line {}, but one of the columns I need is missing "
                "(serial number, device timestamp, record type, or historic glucose).",
                line.number);
        }
    });
    return found;
}

// Without titles the unit cannot be read from them. A title line in another
// language still names mmol/L over the historic glucose column.
bool untitled_unit_is_mmol(std::string_view head, char separator) {
    bool mmol = false;
    std::vector<std::string_view> fields;
    std::string storage;
    utf8::for_each_line(head, [&](const utf8::Line& line) {
        split_into(line.text, separator, fields, storage);
        const size_t historic = Columns{}.historic;
        if (fields.size() > historic &&
            unicode::to_lower(fields[historic]).find("mmol/l") != std::string::npos) {
            mmol = true;
        }
    });
    return mmol;
}

// mg/dL values are whole; a fraction such as 5.6 is an mmol/L value.
bool has_fraction(std::string_view glucose) {
    // Infinity and unparsable text count as no fraction. 120.0 has none; 5.6 has one.
    std::optional<double> value = numbers::parse_decimal_or_infinity(glucose);
    return value && std::isfinite(*value) && *value != std::trunc(*value);
}

// A whole number of mg/dL: digits, or a decimal with no fraction (120.0),
// held at the ends of int64 when too large.
std::optional<int64_t> whole_glucose(std::string_view text) {
    // Plain integers are tried first; "120.0" falls through to the decimal path and gives 120,
    // while "5.6" gives nothing.
    if (std::optional<int64_t> whole = numbers::parse_i64(text)) return whole;
    std::optional<double> value = numbers::parse_decimal_or_infinity(text);
    if (!value || *value != std::trunc(*value)) return std::nullopt;
    return units::saturating_whole(*value);
}

}  // namespace

ReadResult read_libreview(std::string_view text) {
    // Marks are skipped before the separator is chosen, so they are not read as the first line's
    // text.
    text = utf8::skip_byte_order_marks(text);
    LibreFile file;
    const char separator = separator_of(text);
    file.tab_separated = separator == '\t';

    const std::string_view head = first_lines(text);
    TitleSearch titles = find_titles(head, separator);
    if (!titles.message.empty()) return {std::nullopt, std::move(titles.message)};
    // Without a title line the fixed default positions are used.
    const Columns columns = titles.columns.value_or(Columns{});
    file.title_line = titles.line;
    // An untitled file is rejected early when a head line names mmol/L in the historic column.
    if (!file.title_line && untitled_unit_is_mmol(head, separator)) {
        return {std::nullopt, std::string(mmol_message)};
    }
    const size_t widest = columns.widest();

    bool mmol_values = false;
    bool readings_begun = false;
    std::vector<std::string_view> fields;
    std::string storage;
    utf8::for_each_line(text, [&](const utf8::Line& line) {
        // Once mmol values are found, the remaining lines are ignored and the file is rejected
        // after the loop.
        if (mmol_values) return;
        const std::string_view trimmed = unicode::trim(line.text);
        if (trimmed.empty()) return;
        if (starts_lowered(trimmed, "glucose data")) {
            file.banner_seen = true;
            return;
        }
        auto problem = [&](std::string message) {
            file.problems.push_back({line.number, std::move(message)});
        };
        // Lines before the title are problems; the title line itself is skipped quietly.
        if (file.title_line) {
            if (line.number == *file.title_line) return;
            if (line.number < *file.title_line) {
                return problem("this line comes before the column titles");
            }
        }

        split_into(line.text, separator, fields, storage);
        // A line must have more than widest fields. With the defaults, widest is 4, so five fields
        // are needed.
        if (fields.size() <= widest) return problem("this line has too few columns");

        LibreRow row;
        const std::string_view record_type = unicode::trim(fields[columns.record_type]);
        size_t glucose_column = columns.historic;
        // Record type 1 is a scan only when this line has a scan column. Otherwise it falls into
        // the unknown branch, as does every type other than 0.
        if (record_type == "1" && columns.scan && *columns.scan < fields.size()) {
            row.scan = true;
            glucose_column = *columns.scan;
        } else if (record_type != "0") {
            // Exports in other languages open with a banner and column titles
            // that the title search does not know; before the first reading a
            // record type that is no whole number marks one of those lines.
            if (!file.title_line && !readings_begun && !numbers::parse_i64(record_type)) return;
            ++file.unknown_record_types[std::string(record_type)];
            return;
        }
        // From here on, non-numeric record types in untitled files are counted as unknown instead
        // of being skipped.
        readings_begun = true;
        const std::string_view glucose = unicode::trim(fields[glucose_column]);
        // Only untitled files are checked for fractions here; in a titled file the mg/dL title has
        // already fixed the unit.
        if (!file.title_line && has_fraction(glucose)) {
            mmol_values = true;
            return;
        }

        const std::string_view time_field = unicode::trim(fields[columns.time]);
        // The date, the time and the AM/PM marker; later pieces are not read.
        std::array<std::string_view, 3> pieces;
        size_t piece_count = 0;
        unicode::for_each_word(time_field, [&](std::string_view piece) {
            if (piece_count < pieces.size()) pieces[piece_count++] = piece;
        });
        if (piece_count < 2) {
            return problem(
                text::format("could not find both a date and a time in \"{}\"", time_field));
        }

        const std::string_view date = pieces[0];
        std::array<std::string_view, 3> date_parts;
        size_t date_count = 0;
        size_t from = 0;
        // The loop runs to i == size so the last part is closed. date_count counts every part, so
        // four parts fail the check below.
        for (size_t i = 0; i <= date.size(); ++i) {
            if (i < date.size() && date[i] != '/' && date[i] != '-' && date[i] != '.') continue;
            if (date_count < date_parts.size())
                date_parts[date_count] = date.substr(from, i - from);
            ++date_count;
            from = i + 1;
        }
        if (date_count != 3) {
            return problem(
                text::format("the date \"{}\" is not in the form number/number/year", pieces[0]));
        }
        // A four-character first part means year first. in_order moves the year to the end, so
        // numbers is always first, second, year.
        row.year_first = unicode::trim(date_parts[0]).size() == 4;
        // Read in the order written after the year, then the year.
        const std::array<std::string_view, 3> in_order =
            row.year_first ? std::array{date_parts[1], date_parts[2], date_parts[0]} : date_parts;
        std::array<int64_t, 3> numbers{};
        for (size_t i = 0; i < in_order.size(); ++i) {
            IntResult number = parse_int(in_order[i]);
            if (!number.value) return problem(std::move(number.message));
            numbers[i] = *number.value;
        }
        row.first_number = numbers[0];
        row.second_number = numbers[1];
        row.year = numbers[2];
        // Rejects years outside 1900 to 2200 before any calendar check.
        if (row.year < 1900 || row.year > 2200) {
            return problem(text::format("the year {} does not look right", row.year));
        }

        const std::string_view clock = pieces[1];
        const size_t colon = clock.find(':');
        if (colon == std::string_view::npos) {
            return problem(text::format("the time \"{}\" is not in the form hour:minute", clock));
        }
        // Only the text up to a second colon is read as minutes, so 14:05:30 gives hour 14, minute
        // 5.
        const std::string_view minute_text = clock.substr(colon + 1);
        IntResult hour = parse_int(clock.substr(0, colon));
        if (!hour.value) return problem(std::move(hour.message));
        IntResult minute = parse_int(minute_text.substr(0, minute_text.find(':')));
        if (!minute.value) return problem(std::move(minute.message));
        row.hour = *hour.value;
        row.minute = *minute.value;

        if (piece_count > 2) {
            const std::string_view marker = pieces[2];
            const bool am = unicode::equals_ascii_ignoring_case(marker, "am");
            const bool pm = unicode::equals_ascii_ignoring_case(marker, "pm");
            // With a marker, the hour must be 1 to 12, and this is checked before the marker
            // itself.
            if (row.hour < 1 || row.hour > 12) {
                return problem(
                    text::format("the hour {} does not go with \"{}\"", row.hour, marker));
            }
            if (!am && !pm) {
                return problem(text::format("did not understand \"{}\" after the time", marker));
            }
            // 12 AM becomes 0, while 12 PM stays 12. For example, 7:15 PM becomes 19:15.
            if (am && row.hour == 12) row.hour = 0;
            if (pm && row.hour < 12) row.hour += 12;
        }
        if (row.hour < 0 || row.hour > 23 || row.minute < 0 || row.minute > 59) {
            return problem(text::format("{}:{:02} is not a real time", row.hour, row.minute));
        }

        const std::optional<int64_t> mg_dl = whole_glucose(glucose);
        if (!mg_dl) {
            return problem(
                text::format("no glucose number found (the column says \"{}\")", glucose));
        }
        row.glucose = *mg_dl;
        row.serial = unicode::trim(fields[columns.serial]);
        row.line = line.number;
        file.rows.push_back(std::move(row));
    });
    if (mmol_values) return {std::nullopt, std::string(mmol_message)};
    return {std::move(file), {}};
}

// Year-first dates are always read month then day. For others, day_first decides, so 3/4/yyyy is
// day 3, month 4 when day_first is set. Rows whose date does not exist become problems, not
// readings.
std::vector<LibreReading> to_readings(LibreFile& file, bool day_first) {
    std::vector<LibreReading> readings;
    readings.reserve(file.rows.size());
    const size_t problems_before = file.problems.size();
    for (const LibreRow& row : file.rows) {
        const bool month_first = row.year_first || !day_first;
        const int64_t month = month_first ? row.first_number : row.second_number;
        const int64_t day = month_first ? row.second_number : row.first_number;
        const std::optional<MinuteStamp> time =
            timeutil::make_stamp(row.year, month, day, row.hour, row.minute);
        if (!time) {
            file.problems.push_back(
                {row.line, text::format("{}/{}/{} is not a real date", row.first_number,
                                        row.second_number, row.year)});
            continue;
        }
        readings.push_back({row.serial, row.line, *time, row.glucose, row.scan});
    }
    // New problems were appended after the reading problems, so the list is re-sorted by line only
    // when some were added. The stable sort keeps problems on the same line in their order.
    if (file.problems.size() != problems_before) {
        std::stable_sort(
            file.problems.begin(), file.problems.end(),
            [](const LineProblem& a, const LineProblem& b) { return a.line < b.line; });
    }
    return readings;
}

// The strings are built from the views before storage goes out of scope, so the result does not
// depend on it.
std::vector<std::string> split_fields(std::string_view line, char separator) {
    std::vector<std::string_view> views;
    std::string storage;
    split_into(line, separator, views, storage);
    return std::vector<std::string>(views.begin(), views.end());
}

// The number is parsed after trimming, but the message quotes the text as given.
IntResult parse_int(std::string_view text) {
    if (std::optional<int64_t> value = numbers::parse_i64(unicode::trim(text))) {
        return {value, {}};
    }
    return {std::nullopt, text::format("\"{}\" is not a number", text)};
}

// Keeps only '/' and alphanumeric characters, each as its full UTF-8 bytes. For example, "historic
// glucose mg/dl" becomes "historicglucosemg/dl".
std::string title_chars(std::string_view text) {
    std::string kept;
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        const char32_t c = utf8::decode_next(text, pos);
        if (c == U'/' || unicode::is_alphanumeric(c)) {
            kept.append(text.substr(start, pos - start));
        }
    }
    return kept;
}

std::vector<std::string> normalize_titles(const std::vector<std::string>& titles) {
    std::vector<std::string> normalized;
    normalized.reserve(titles.size());
    for (const std::string& title : titles) {
        normalized.push_back(title_chars(unicode::to_lower(title)));
    }
    return normalized;
}

// The wanted name is normalized the same way as the titles; with duplicate titles, the first match
// wins.
std::optional<size_t> column_index(const std::vector<std::string>& normalized_titles,
                                   std::string_view wanted) {
    const std::string name = title_chars(unicode::to_lower(wanted));
    for (size_t i = 0; i < normalized_titles.size(); ++i) {
        if (normalized_titles[i] == name) return i;
    }
    return std::nullopt;
}

}  // namespace tavelin::libre
