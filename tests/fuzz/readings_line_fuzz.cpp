// Feeds arbitrary text to the readings-file parser and checks it against a
// plain, line-by-line reading of the same rules, and that every reading it
// gives is written back as a line that reads as exactly that reading.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/numbers.h"
#include "foundation/timeutil.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace {

using namespace tavelin;

// Aborts rather than returning, so the fuzzing engine records the input that broke a rule as a
// crash and keeps it.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Splits at every comma, with no quoting, so n commas give n + 1 fields. "a,,b" gives "a", "" and
// "b", and an empty line gives one empty field.
std::vector<std::string_view> split_commas(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (;;) {
        size_t at = line.find(',', from);
        if (at == std::string_view::npos) {
            fields.push_back(line.substr(from));
            return fields;
        }
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
}

// The rules read straight, without the loader's shortcuts.
struct Plain {
    // A set, so duplicate lines collapse into one reading and the readings come out in Reading's
    // own order; the store is walked against this order below.
    std::set<Reading> readings;
    std::vector<LineProblem> problems;
};

Plain plain_parse(std::string_view text) {
    Plain out;
    text = utf8::skip_byte_order_marks(text);
    auto lines = utf8::split_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Numbers count from 1 and include blank lines, since they come from the split index
        // before blank lines are passed over.
        const uint64_t number = i + 1;
        std::string_view line = unicode::trim(lines[i]);
        if (line.empty()) continue;
        // The header is passed over only on the first line; anywhere else it is read as a data
        // line and reported.
        if (number == 1 && (line == store::header_line || line == store::old_header_line)) continue;
        auto fields = split_commas(line);
        ReadingKind kind = ReadingKind::automatic;
        // The fourth part is judged before the count, so a five-part line with an unknown kind
        // reports the kind, not the count.
        if (fields.size() >= 4) {
            auto name = unicode::trim(fields[3]);
            auto parsed = store::parse_kind(name);
            if (!parsed) {
                out.problems.push_back({number, "\"" + std::string(name) +
                                                    "\" is not automatic, automatic High, "
                                                    "automatic Low, scan or finger stick"});
                continue;
            }
            kind = *parsed;
        }
        if (fields.size() != 3 && fields.size() != 4) {
            out.problems.push_back({number, "this line does not have three or four parts"});
            continue;
        }
        // The time part goes to parse_stamp untrimmed, and the glucose part is trimmed before
        // parsing. Both messages quote their part as it stands, spaces included.
        auto time = timeutil::parse_stamp(fields[1]);
        if (!time) {
            out.problems.push_back(
                {number, "\"" + std::string(fields[1]) + "\" is not a time I understand"});
            continue;
        }
        auto glucose = numbers::parse_i64(unicode::trim(fields[2]));
        if (!glucose) {
            out.problems.push_back({number, "\"" + std::string(fields[2]) + "\" is not a number"});
            continue;
        }
        out.readings.insert(Reading{std::string(unicode::trim(fields[0])), *time, *glucose, kind});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadingsStore store = store::parse_readings_text(text);

    // Problems must rise strictly, so no line gives two problems and none goes back.
    uint64_t previous_line = 0;
    for (const auto& problem : store.problems) {
        check(problem.line > previous_line, "problems are in line order");
        previous_line = problem.line;
    }
    // Loading refuses text that is not UTF-8, so only such text has to agree.
    if (!utf8::is_valid(text)) return 0;

    Plain plain = plain_parse(text);
    check(store.problems == plain.problems, "the same problems as the plain reading");
    check(store.size() == plain.readings.size(), "the same number of readings");
    // expected walks the set in step with the store, so the store must yield the same readings in
    // the set's order.
    auto expected = plain.readings.begin();
    for (ReadingRef reading : store) {
        check(reading.to_reading() == *expected, "the same readings in the same order");
        ++expected;
        check(store.contains(reading.to_reading()), "every reading can be looked up");

        // A loaded serial is written unchanged, and its line reads back as itself.
        Reading r = reading.to_reading();
        check(store::clean_serial(r.serial) == r.serial, "loaded serials need no cleaning");
        // One header and one line, each ended by CR LF, so any problem or extra reading on the way
        // back comes from the written line.
        std::string file =
            std::string(store::header_line) + "\r\n" + store::reading_line(r) + "\r\n";
        ReadingsStore again = store::parse_readings_text(file);
        check(again.problems.empty() && again.size() == 1 && again[0].to_reading() == r,
              "a written line reads back as its reading");
    }

    // Any text as a serial is cleaned into one that survives the file.
    std::string cleaned = store::clean_serial(text);
    // Cleaning twice must give what cleaning once gave.
    check(store::clean_serial(cleaned) == cleaned, "cleaning is settled after once");
    // Scan differs from the automatic kind that a three-part line gets, so the kind must be
    // written and read back. The glucose is negative, so its minus sign must survive too.
    Reading any{cleaned, 29'000'000, -7, ReadingKind::scan};
    ReadingsStore again = store::parse_readings_text(std::string(store::header_line) + "\r\n" +
                                                     store::reading_line(any) + "\r\n");
    check(again.problems.empty() && again.size() == 1 && again[0].to_reading() == any,
          "a cleaned serial reads back unchanged");
    return 0;
}
