/*
 * Reads a Clarity export into readings, insulin notes, line problems and counts of skipped rows.
 * The title line is split once to find columns by the beginning of their titles. Every later line
 * goes through the same reused field list and quote storage, is classified by its event type, and
 * then counts as skipped, adds one reading or note, or adds one problem. Byte-order marks are
 * removed before any line is examined, so a title line after a mark still matches. The quick
 * detector uses the owning split and exact title matches, while the reader matches title
 * beginnings.
 */
#include "import/dexcom.h"

#include <algorithm>
#include <cmath>

#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"
#include "foundation/utf8.h"

namespace tavelin::dexcom {

namespace {

constexpr std::string_view columns_message =
    "This doesn't look like a Dexcom Clarity export file: its column titles aren't the ones "
    "Dexcom uses.";

// The first line as the line walker gives it: the text up to the first line
// feed, without the carriage return before that line feed.
std::string_view first_line(std::string_view text) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) return text;
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

void trim_all(std::vector<std::string_view>& fields) {
    for (std::string_view& field : fields) field = unicode::trim(field);
}

std::optional<size_t> column_beginning(const std::vector<std::string_view>& titles,
                                       std::string_view beginning) {
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first title with that beginning wins; titles are trimmed first, so leading spaces do
        // not hide a column.
        if (titles[i].starts_with(beginning)) return i;
    }
    return std::nullopt;
}

// "2024-01-15T08:30:00": the date before the T, the hour up to the first
// colon after it, the minute up to the next colon; the seconds are not read.
std::optional<MinuteStamp> parse_time(std::string_view time, std::string& buffer) {
    size_t t = time.find('T');
    if (t == std::string_view::npos) return std::nullopt;
    std::string_view clock = time.substr(t + 1);
    size_t colon = clock.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view minute = clock.substr(colon + 1);
    // Without a second colon the minute runs to the end, so "T08:30" reads the same as
    // "T08:30:00".
    minute = minute.substr(0, minute.find(':'));
    // "2024-01-15T08:30:00" becomes "2024-01-15 08:30" in the caller's buffer, which is reused
    // from line to line so a time costs no new allocation.
    buffer.assign(time.substr(0, t));
    buffer += ' ';
    buffer += clock.substr(0, colon);
    buffer += ':';
    buffer += minute;
    return timeutil::parse_stamp(buffer);
}

// A glucose number above zero as whole mg/dL, rounded half away from zero.
std::optional<int64_t> positive_mg_dl(std::string_view text, bool mmol) {
    std::optional<double> value = numbers::parse_decimal_or_infinity(text);
    // Written as !(value > 0) so zero, negatives and NaN, which fails every comparison, are all
    // refused.
    if (!value || !(*value > 0)) return std::nullopt;
    if (mmol) return units::mmol_to_mg_dl(*value);
    // mg/dL values are rounded to whole numbers: "120.5" gives 121.
    return units::saturating_whole(std::round(*value));
}

enum class RowKind { sensor, meter, insulin, alert, details, other };

RowKind row_kind(std::string_view event) {
    // Event names must match exactly, case included; anything unlisted counts as other.
    if (event == "EGV") return RowKind::sensor;
    if (event == "Calibration" || event == "Blood Glucose") return RowKind::meter;
    if (event == "Insulin") return RowKind::insulin;
    if (event == "Alert") return RowKind::alert;
    if (event == "Device" || event == "Sensor" || event == "FirstName" || event == "LastName" ||
        event == "DateOfBirth") {
        return RowKind::details;
    }
    return RowKind::other;
}

}  // namespace

bool looks_like_clarity(std::string_view text) {
    std::vector<std::string> titles =
        trim_fields(split_csv_line(first_line(utf8::skip_byte_order_marks(text))));
    bool event_type = false;
    bool glucose = false;
    for (const std::string& title : titles) {
        // Here the title must be exactly "Event Type", while read_clarity accepts any title that
        // begins with it.
        event_type = event_type || title == "Event Type";
        glucose = glucose || title.starts_with("Glucose Value (");
    }
    return event_type && glucose;
}

ReadResult read_clarity(std::string_view text) {
    text = utf8::skip_byte_order_marks(text);
    std::vector<std::string_view> fields;
    std::string storage;
    split_csv_line_into(first_line(text), fields, storage);
    trim_all(fields);
    const std::optional<size_t> time_column = column_beginning(fields, "Timestamp");
    const std::optional<size_t> event_column = column_beginning(fields, "Event Type");
    const std::optional<size_t> glucose_column = column_beginning(fields, "Glucose Value (");
    const std::optional<size_t> subtype_column = column_beginning(fields, "Event Subtype");
    const std::optional<size_t> amount_column = column_beginning(fields, "Insulin Value");
    // The subtype and insulin columns are optional; when they are absent, rows read those fields
    // as empty.
    if (!time_column || !event_column || !glucose_column)
        return {std::nullopt, std::string(columns_message)};

    ClarityExport out;
    // Read before the loop, because the first data line overwrites the field list and the storage
    // this view may point into.
    std::string_view unit_title = fields[*glucose_column];
    if (unit_title == "Glucose Value (mmol/L)") {
        out.mmol = true;
    } else if (unit_title != "Glucose Value (mg/dL)") {
        return {std::nullopt,
                text::format("The glucose column is titled \"{}\", and I don't know that unit. "
                             "Nothing was read.",
                             unit_title)};
    }

    // A reading for nearly every line: one allocation instead of a growing
    // list. No line shorter than "1-1-1T1:1,EGV,1" gives a reading, so a file
    // of blank lines cannot make the list outgrow the text.
    constexpr size_t shortest_reading_line = 16;
    // A 1,600-byte file of 400 blank lines reserves min(400, 100) = 100 places, not 400.
    out.readings.reserve(std::min(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')),
                                  text.size() / shortest_reading_line));
    std::string time_buffer;
    utf8::for_each_line(text, [&](const utf8::Line& line) {
        if (line.number == 1 || unicode::is_blank(line.text)) return;
        split_csv_line_into(line.text, fields, storage);
        auto field = [&](std::optional<size_t> column) {
            // A short row or a missing column gives an empty field instead of an out-of-range
            // index.
            return column && *column < fields.size() ? unicode::trim(fields[*column])
                                                     : std::string_view();
        };
        auto problem = [&](std::string_view pattern, std::string_view quoted) {
            // Every caller returns right after one problem, which keeps problems to at most one
            // per line.
            out.problems.push_back({line.number, text::format(pattern, quoted)});
        };

        const std::string_view event = field(event_column);
        const RowKind kind = row_kind(event);
        switch (kind) {
            case RowKind::alert:
                ++out.skipped["alert settings"];
                return;
            case RowKind::details:
                ++out.skipped["personal or device details"];
                return;
            case RowKind::other:
                // The event is wrapped in double quotes in the key, so an event type can never
                // share a key with the two fixed categories.
                ++out.skipped["\"" + std::string(event) + "\""];
                return;
            default:
                break;
        }

        const std::string_view time_text = field(time_column);
        const std::optional<MinuteStamp> time = parse_time(time_text, time_buffer);
        // Times are parsed only for rows that are kept, so skipped rows with bad times are not
        // reported.
        if (!time) return problem("\"{}\" is not a time I understand", time_text);

        const std::string_view glucose = field(glucose_column);
        if (kind == RowKind::sensor) {
            // Low and High are stored with the fixed values shown and kinds of their own, which
            // keeps them apart from measured numbers.
            if (glucose == "Low") {
                out.readings.push_back({line.number, *time, 40, ReadingKind::automatic_low});
            } else if (glucose == "High") {
                out.readings.push_back({line.number, *time, 400, ReadingKind::automatic_high});
            } else if (std::optional<int64_t> mg_dl = positive_mg_dl(glucose, out.mmol)) {
                out.readings.push_back({line.number, *time, *mg_dl, ReadingKind::automatic});
            } else {
                problem("the glucose value \"{}\" is not a number, High or Low", glucose);
            }
        } else if (kind == RowKind::meter) {
            if (std::optional<int64_t> mg_dl = positive_mg_dl(glucose, out.mmol)) {
                out.readings.push_back({line.number, *time, *mg_dl, ReadingKind::finger_stick});
            } else {
                problem("the meter reading \"{}\" is not a number", glucose);
            }
        } else {
            const std::string_view amount = field(amount_column);
            // The amount must parse, but the note keeps the trimmed text as written, so "4.50"
            // stays "4.50".
            if (numbers::parse_decimal_or_infinity(amount)) {
                out.insulin_notes.push_back(
                    {line.number, *time, insulin_note(field(subtype_column), amount)});
            } else {
                problem("the insulin amount \"{}\" is not a number", amount);
            }
        }
    });
    // The message stays empty because data is present.
    return {std::move(out), {}};
}

void split_csv_line_into(std::string_view line, std::vector<std::string_view>& fields,
                         std::string& storage) {
    fields.clear();
    // Most lines have no quote, and their fields are the line's own text.
    size_t field_start = 0;
    size_t i = 0;
    // The fast path cuts the line at commas into views of the line's own text, up to the first
    // quote.
    for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == ',') {
            fields.push_back(line.substr(field_start, i - field_start));
            field_start = i + 1;
        }
    }
    // "a,b," gives "a", "b" and "", and an empty line gives one empty field.
    if (i == line.size()) {
        fields.push_back(line.substr(field_start));
        return;
    }
    // A quote was found, so the fast path's views are dropped and the whole line is split again
    // into storage.
    fields.clear();
    // Dropping quotes only shortens the text, so the reserved storage never
    // moves and the views into it stay valid.
    storage.clear();
    // Storage never grows past line.size(), because quotes are dropped and a doubled quote becomes
    // one, so views made earlier in this loop keep pointing at valid bytes.
    storage.reserve(line.size());
    field_start = 0;
    bool quoted = false;
    for (i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // a,"b,c","""" gives the fields a, b,c and a single quote: in the third field the
            // first and last quotes toggle quoting, and the middle pair writes one quote.
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                storage += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ',' && !quoted) {
            fields.emplace_back(storage.data() + field_start, storage.size() - field_start);
            field_start = storage.size();
        } else {
            storage += c;
        }
    }
    // The last field ends at the line end, even inside an open quote.
    fields.emplace_back(storage.data() + field_start, storage.size() - field_start);
}

std::vector<std::string> split_csv_line(std::string_view line) {
    std::vector<std::string_view> views;
    std::string storage;
    split_csv_line_into(line, views, storage);
    // The fields are copied into owned strings before the local storage, which the views may point
    // into, goes away.
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> trim_fields(std::vector<std::string> fields) {
    for (std::string& field : fields) field = std::string(unicode::trim(field));
    return fields;
}

std::string insulin_note(std::string_view subtype, std::string_view amount) {
    subtype = unicode::trim(subtype);
    amount = unicode::trim(amount);
    std::string name = "Insulin";
    if (!subtype.empty()) {
        // "FAST-ACTING" becomes "Fast-acting insulin"; only an ASCII first letter is capitalised.
        name = unicode::to_lower(subtype);
        if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
        name += " insulin";
    }
    // The unit word compares the text itself, so only exactly "1" is singular, and "1.0" reads
    // "units".
    return text::format("{}: {} {} (from Dexcom)", name, amount, amount == "1" ? "unit" : "units");
}

}  // namespace tavelin::dexcom
