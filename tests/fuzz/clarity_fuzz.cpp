// A Clarity export comes from outside, so the reader meets anything. Beyond
// not crashing: every non-blank data line gives exactly one reading, note,
// problem or skipped row; High and Low keep their values; every time is a
// real minute of the years a stamp may hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "import/dexcom.h"

using namespace tavelin;

namespace {

// Writing the rule's label to stderr before aborting lets the fuzzer's crash report name which
// check failed.
void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

void check_time(MinuteStamp time) {
    // The stamp is turned into its day and then a civil date, and only the year is checked against
    // timeutil's bounds.
    int64_t year = timeutil::civil_from_days(timeutil::day_of(time)).year;
    require(year >= timeutil::min_year && year <= timeutil::max_year, "a stamp's year");
}

void check_text(std::string_view text) {
    dexcom::ReadResult result = dexcom::read_clarity(text);
    if (!result.data) {
        // A failed read must carry one of two fixed sentence openings; the second goes on to quote
        // the glucose column's title.
        require(result.message.starts_with("This doesn't look like a Dexcom Clarity export") ||
                    result.message.starts_with("The glucose column is titled \""),
                "a failure is one of the two sentences");
        return;
    }
    const dexcom::ClarityExport& data = *result.data;

    uint64_t data_lines = 0;
    utf8::for_each_line(utf8::skip_byte_order_marks(text), [&](const utf8::Line& line) {
        if (line.number > 1 && !unicode::is_blank(line.text)) ++data_lines;
    });
    uint64_t skipped = 0;
    for (const auto& [category, count] : data.skipped) {
        // A category appears only with at least one skipped line.
        require(count > 0, "counts are above zero");
        skipped += count;
    }
    // The totals must match. The set below then makes sure no line is counted under two kinds.
    require(data_lines ==
                data.readings.size() + data.insulin_notes.size() + data.problems.size() + skipped,
            "every data line is settled once");

    std::set<uint64_t> lines;
    uint64_t last = 0;
    for (const dexcom::ClarityReading& reading : data.readings) {
        // Strictly rising line numbers mean no two readings share a line, and every reading comes
        // after the title line.
        require(reading.line > last && reading.line >= 2, "readings in file order");
        last = reading.line;
        lines.insert(reading.line);
        check_time(reading.time);
        switch (reading.kind) {
            case ReadingKind::automatic_high:
                // High and Low carry fixed values: 400 and 40.
                require(reading.glucose == 400, "High is 400");
                break;
            case ReadingKind::automatic_low:
                require(reading.glucose == 40, "Low is 40");
                break;
            case ReadingKind::automatic:
            case ReadingKind::finger_stick:
                require(reading.glucose >= 0, "a number above zero");
                break;
            case ReadingKind::scan:
                // A scan reading must never come from this reader.
                require(false, "Clarity has no scans");
        }
    }
    // Each list is ordered on its own, so the running maximum starts over for each one.
    last = 0;
    for (const dexcom::InsulinNote& note : data.insulin_notes) {
        require(note.line > last, "notes in file order");
        last = note.line;
        // insert returns false when a reading or an earlier note already holds this line.
        require(lines.insert(note.line).second, "a line gives one thing");
        check_time(note.time);
        require(note.text.ends_with(" (from Dexcom)"), "a note's ending");
    }
    last = 0;
    for (const LineProblem& problem : data.problems) {
        require(problem.line > last, "problems in line order");
        last = problem.line;
        require(lines.insert(problem.line).second, "a line gives one thing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_text(bytes);
    // When the input is not valid UTF-8, its repaired form is read too, so the same rules hold on
    // both.
    if (!utf8::is_valid(bytes)) check_text(utf8::decode_lossy(bytes));
    (void)dexcom::looks_like_clarity(bytes);

    // When there is no LF, find gives npos and substr keeps the whole input as the line.
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    std::vector<std::string> fields = dexcom::split_csv_line(line);
    // This must hold before the sum below, because fields.size() - 1 would wrap around for an
    // empty list.
    require(!fields.empty(), "a line has a field");
    size_t length = 0;
    for (const std::string& field : fields) length += field.size();
    // The field lengths plus one separator between each field cannot exceed the line's length:
    // "a,b" gives 1 + 1 + 1 = 3 bytes.
    require(length + fields.size() - 1 <= line.size(), "unquoting only shortens");
    return 0;
}
