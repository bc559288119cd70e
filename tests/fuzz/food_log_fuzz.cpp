// The food log is typed by hand in Notepad, so the parser meets anything.
// Beyond not crashing, it must keep every non-blank line, in order, exactly
// once, and an entry written back must read as the same entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/log.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

using namespace tavelin;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check_text(std::string_view text) {
    log::ParsedFoodLog parsed = log::parse_food_log(text);

    // Every non-blank line, trimmed, in file order.
    std::vector<std::string_view> expected;
    for (std::string_view line : utf8::split_lines(utf8::skip_byte_order_marks(text))) {
        std::string_view trimmed = unicode::trim(line);
        if (!trimmed.empty()) expected.push_back(trimmed);
    }
    std::vector<std::string_view> got;
    uint64_t last_line = 0;
    for (const log::NumberedText& stray : parsed.stray_lines) {
        require(stray.line > last_line);
        last_line = stray.line;
        got.push_back(stray.text);
    }
    for (const log::ParsedEntry& entry : parsed.entries) {
        require(entry.header.line > last_line);
        last_line = entry.header.line;
        got.push_back(entry.header.text);
        for (const std::string& line : entry.lines) {
            require(!line.empty());
            got.push_back(line);
        }
    }
    require(got == expected);

    last_line = 0;
    for (const log::NumberedText& problem : parsed.problems) {
        require(problem.line > last_line && !problem.text.empty());
        last_line = problem.line;
    }

    for (bool day_first : {false, true}) {
        for (bool accept : {false, true}) {
            log::DatedEntries dated = log::date_entries(parsed, day_first, accept);
            require(dated.entries.size() + dated.left_out.size() == parsed.entries.size());
            for (size_t i = 1; i < dated.entries.size(); ++i) {
                require(dated.entries[i - 1].time <= dated.entries[i].time);
            }
            // A dated entry written back the way the program writes headers
            // reads as the same minute.
            for (const log::FoodLogEntry& entry : dated.entries) {
                std::string header = timeutil::format_log_header(
                    timeutil::day_of(entry.time), timeutil::minute_of_day(entry.time) / 60,
                    timeutil::minute_of_day(entry.time) % 60, day_first);
                log::DatedEntries again =
                    log::date_entries(log::parse_food_log(header), day_first, false);
                require(again.entries.size() == 1 && again.entries[0].time == entry.time);
            }
        }
    }
    (void)log::date_order_from_dates(parsed.entries);

    // An entry written back into a log is read as the same entry.
    for (const log::ParsedEntry& entry : parsed.entries) {
        log::ParsedFoodLog again = log::parse_food_log(import::entry_text(entry));
        require(again.entries.size() == 1 && again.stray_lines.empty());
        require(import::food_entry_key(again.entries[0]) == import::food_entry_key(entry));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_text(bytes);
    check_text(utf8::decode_lossy(bytes));

    log::HeaderLine line = log::parse_entry_header(bytes, 1);
    if (line.kind == log::HeaderLine::Kind::header) {
        const log::EntryHeader& h = line.header;
        require(h.year >= 1900 && h.year <= 2200 && h.minute >= 0 && h.minute <= 59);
        require(h.am_pm == log::AmPm::none ? (h.hour >= 0 && h.hour <= 23)
                                           : (h.hour >= 1 && h.hour <= 12));
    } else if (line.kind == log::HeaderLine::Kind::invalid) {
        require(!line.message.empty());
    }
    return 0;
}
