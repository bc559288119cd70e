// The glucose export of the LibreView web service: comma- or tab-separated,
// column titles in many languages (or none), three date orders and both
// clocks. Read in two steps, because the date order can only be settled
// once every row has been seen: read_libreview keeps each date as written,
// to_readings turns the rows into readings once the caller has chosen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::libre {

// One data line read; its date is not yet known to be a real date.
struct LibreRow {
    std::string serial;  // trimmed, may be empty
    uint64_t line = 0;   // counted from 1
    // The two date numbers other than the year, in the order written
    // (month and day when year_first).
    int64_t first_number = 0;
    int64_t second_number = 0;
    int64_t year = 0;     // 1900..2200
    int64_t hour = 0;     // 0..23, AM/PM applied
    int64_t minute = 0;   // 0..59
    int64_t glucose = 0;  // mg/dL, no range imposed
    bool year_first = false;
    bool scan = false;  // record type 1; else historic (0)
    friend bool operator==(const LibreRow&, const LibreRow&) = default;
};

// One reading ready for import.
struct LibreReading {
    std::string serial;
    uint64_t line = 0;
    MinuteStamp time = 0;
    int64_t glucose = 0;  // mg/dL
    bool scan = false;
    friend bool operator==(const LibreReading&, const LibreReading&) = default;
};

struct LibreFile {
    std::optional<uint64_t> title_line;  // none: the standard column order was used
    std::vector<LibreRow> rows;          // file order
    std::vector<LineProblem> problems;   // line order, at most one per line
    // Record types passed over (trimmed text, as written) and their line counts.
    std::map<std::string, uint64_t> unknown_record_types;
    bool tab_separated = false;
    bool banner_seen = false;
};

// A file, or the sentence saying why it cannot be read as an export at all.
struct ReadResult {
    std::optional<LibreFile> file;
    std::string message;  // set when file is none
};

inline constexpr std::string_view mmol_message =
    "This file gives glucose in mmol/L. The program can only read LibreView files in mg/dL so "
    "far.";

// The whole file's decoded text.
[[nodiscard]] ReadResult read_libreview(std::string_view text);

// The rows as readings, in row order, months and days taken by `day_first`
// for the dates not written year first. A row whose date is not real gives
// a problem in `file` instead; the problems are then in line order again.
[[nodiscard]] std::vector<LibreReading> to_readings(LibreFile& file, bool day_first);

// The fields of one line. With a tab the line is cut at every tab and
// nothing else; with a comma double quotes group text, as in the Clarity
// export (dexcom::split_csv_line). Fields are not trimmed.
std::vector<std::string> split_fields(std::string_view line, char separator);

// A whole number: trimmed, an optional sign and decimal digits, within
// int64; or "\"{}\" is not a number" with the text as passed.
struct IntResult {
    std::optional<int64_t> value;
    std::string message;  // set when value is none
};
[[nodiscard]] IntResult parse_int(std::string_view text);

// Each title lower-cased with only its letters, digits and "/" kept, so that
// "Historic Glucose (mg/dL)" and "historic-glucose mg/dl" are the same.
std::vector<std::string> normalize_titles(const std::vector<std::string>& titles);

// Only the letters, digits (any alphabet) and "/" of the text.
std::string title_chars(std::string_view text);

// The position of the first normalised title equal to the wanted name once
// that is normalised too.
std::optional<size_t> column_index(const std::vector<std::string>& normalized_titles,
                                   std::string_view wanted);

}  // namespace tavelin::libre
