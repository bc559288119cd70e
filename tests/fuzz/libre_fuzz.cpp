// A LibreView export comes from outside, so the reader meets anything.
// Beyond not crashing: every non-blank line is settled exactly once (banner,
// title, problem, row, unknown record type, or a line passed over before the
// first reading of a file without titles), and each row becomes either a
// reading of exactly its date and time or one date problem, in both orders.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/numbers.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "import/libre.h"

using namespace tavelin;

namespace {

// Aborts so that the fuzzer keeps the input, after writing which rule failed.
void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Used for the file's problems and again after to_readings adds date problems. Strictly rising
// line numbers mean at most one problem per line.
void require_line_order(const std::vector<LineProblem>& problems) {
    uint64_t last = 0;
    for (const LineProblem& problem : problems) {
        require(problem.line > last, "one problem per line, in line order");
        require(!problem.message.empty(), "every problem says something");
        last = problem.line;
    }
}

void check_text(std::string_view text) {
    libre::ReadResult result = libre::read_libreview(text);
    if (!result.file) {
        // A failed read carries either the exact mmol sentence or one that begins by saying where
        // column titles were found.
        require(result.message == libre::mmol_message ||
                    result.message.starts_with("Column titles were found on line "),
                "a failure is one of the two sentences");
        return;
    }
    const libre::LibreFile& file = *result.file;
    // When titles are found, they lie on a line from 1 to 10.
    require(!file.title_line || (*file.title_line >= 1 && *file.title_line <= 10),
            "titles only among the first ten lines");
    require_line_order(file.problems);

    // Every non-blank line settled once. Without column titles the standard
    // columns are read, and the lines before the first reading whose record
    // type is no whole number are passed over: they are the banner and the
    // titles of an export in a language the title search does not know.
    std::set<uint64_t> settled;
    // settled holds every line that became a row or a problem.
    for (const libre::LibreRow& row : file.rows) settled.insert(row.line);
    for (const LineProblem& problem : file.problems) settled.insert(problem.line);
    const char separator = file.tab_separated ? '\t' : ',';
    // These are indexes into the standard columns: the record type is at 3; any reading needs more
    // than 5 fields; a type 1 row also needs the scan column at 5, that is at least 6 fields.
    constexpr size_t record_type_column = 3;
    constexpr size_t widest_column = 4;
    constexpr size_t scan_column = 5;
    uint64_t banners = 0;
    uint64_t others = 0;
    uint64_t passed_over = 0;
    bool readings_begun = false;
    std::map<std::string, uint64_t> untitled_unknown;
    utf8::for_each_line(utf8::skip_byte_order_marks(text), [&](const utf8::Line& line) {
        std::string_view trimmed = unicode::trim(line.text);
        if (trimmed.empty()) return;
        // Banner lines start with "glucose data" in any letter case. They are counted apart and
        // never reach the count of others.
        if (unicode::to_lower(trimmed).starts_with("glucose data")) {
            ++banners;
            return;
        }
        // A uint64_t compared with an empty optional is never equal, so this skips a line only
        // when titles exist.
        if (line.number == file.title_line) return;
        ++others;
        // With titles, only the total at the end is checked; the per-line rules below apply to
        // files read by the standard columns.
        if (file.title_line) return;
        const bool is_settled = settled.contains(line.number);
        std::vector<std::string> fields = libre::split_fields(line.text, separator);
        // A line too short to hold a reading must have been reported as a problem.
        if (fields.size() <= widest_column) {
            require(is_settled, "a line without every column is a problem");
            return;
        }
        const std::string type(unicode::trim(fields[record_type_column]));
        // Once any reading line is seen, every later line of another type counts as an unknown
        // record type, even one that is not a number.
        if (type == "0" || (type == "1" && fields.size() > scan_column)) {
            readings_begun = true;
            require(is_settled, "a reading's line is a row or a problem");
            return;
        }
        require(!is_settled, "a line of another record type is no row and no problem");
        // A line with type "6" before the first reading counts as unknown type "6"; a line whose
        // type is "Typ" there is passed over.
        if (!readings_begun && !numbers::parse_i64(type)) {
            ++passed_over;
        } else {
            ++untitled_unknown[type];
        }
    });
    require(file.banner_seen == (banners > 0), "the banner flag");
    uint64_t unknown = 0;
    for (const auto& [type, count] : file.unknown_record_types) {
        require(count > 0, "counts are above zero");
        unknown += count;
    }
    // The per-type counts are rebuilt only without titles, so the maps are compared only then.
    require(file.title_line || untitled_unknown == file.unknown_record_types,
            "each record type is counted by its lines");
    // passed_over stays 0 whenever titles exist, because counting it happens after the return at
    // 797.
    require(others == file.rows.size() + file.problems.size() + unknown + passed_over,
            "every line is a row, a problem, an unknown record type or passed over");

    uint64_t last_row = 0;
    size_t problem = 0;
    for (const libre::LibreRow& row : file.rows) {
        require(row.line > last_row, "rows in file order");
        last_row = row.line;
        while (problem < file.problems.size() && file.problems[problem].line < row.line) ++problem;
        require(problem == file.problems.size() || file.problems[problem].line != row.line,
                "a row's line has no problem");
        require(row.year >= 1900 && row.year <= 2200, "the year range");
        require(row.hour >= 0 && row.hour <= 23 && row.minute >= 0 && row.minute <= 59,
                "a real time of day");
    }

    for (bool day_first : {false, true}) {
        // to_readings is given a copy, so date problems it adds can be counted as the difference
        // from the file's own list, and its rows can be checked as unchanged.
        libre::LibreFile copy = file;
        std::vector<libre::LibreReading> readings = libre::to_readings(copy, day_first);
        require(copy.rows == file.rows, "rows are left as read");
        require(readings.size() + copy.problems.size() - file.problems.size() == file.rows.size(),
                "each row is a reading or a date problem");
        require_line_order(copy.problems);
        size_t next = 0;
        for (const libre::LibreRow& row : file.rows) {
            // The month comes first when the date was written year first or when day_first is off.
            // With first_number 3, second_number 5, day_first on and year_first off, the month is
            // 5 and the day is 3.
            const bool month_first = row.year_first || !day_first;
            std::optional<MinuteStamp> time = timeutil::make_stamp(
                row.year, month_first ? row.first_number : row.second_number,
                month_first ? row.second_number : row.first_number, row.hour, row.minute);
            // A row whose date cannot exist yields no reading, only a date problem. Readings are
            // matched to rows in the same order.
            if (!time) continue;
            require(next < readings.size(), "a real date gives a reading");
            const libre::LibreReading& reading = readings[next++];
            require(reading.line == row.line && reading.time == *time &&
                        reading.glucose == row.glucose && reading.scan == row.scan &&
                        reading.serial == row.serial,
                    "the reading is its row");
        }
        // After every row has been walked, no reading may be left without its row.
        require(next == readings.size(), "no reading without its row");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_text(bytes);
    // The repaired form is checked only when the raw bytes are not valid UTF-8.
    if (!utf8::is_valid(bytes)) check_text(utf8::decode_lossy(bytes));

    std::string_view line = bytes.substr(0, bytes.find('\n'));
    for (char separator : {',', '\t'}) {
        std::vector<std::string> fields = libre::split_fields(line, separator);
        require(!fields.empty(), "a line has a field");
        // Without quotes, or with tab separators, joining the fields with the separator must give
        // the line back exactly: splitting neither trims nor drops anything. With tabs this holds
        // even when quotes are present.
        if (line.find('"') == std::string_view::npos || separator == '\t') {
            std::string joined;
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i > 0) joined += separator;
                joined += fields[i];
            }
            require(joined == line, "without quotes the fields are the line");
        }
    }
    return 0;
}
