// The comma-separated export of the Dexcom Clarity web service: sensor
// readings with Dexcom's High and Low marks, meter readings and insulin
// doses, in mg/dL or mmol/L, among rows of alerts and personal details.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::dexcom {

// A sensor reading (automatic, High or Low) or a meter reading (finger stick).
struct ClarityReading {
    uint64_t line = 0;  // counted from 1, the title line being 1
    MinuteStamp time = 0;
    int64_t glucose = 0;  // whole mg/dL, whichever unit the file uses
    ReadingKind kind = ReadingKind::automatic;
    friend bool operator==(const ClarityReading&, const ClarityReading&) = default;
};

// An insulin dose as the short note the food log gets.
struct InsulinNote {
    uint64_t line = 0;
    MinuteStamp time = 0;
    std::string text;  // "Fast-acting insulin: 4.5 units (from Dexcom)"
    friend bool operator==(const InsulinNote&, const InsulinNote&) = default;
};

struct ClarityExport {
    std::vector<ClarityReading> readings;    // file order, meter readings among them
    std::vector<InsulinNote> insulin_notes;  // file order
    std::vector<LineProblem> problems;       // line order, at most one per line
    // Rows passed over, by category: "alert settings", "personal or device
    // details", or the event type in double quotes.
    std::map<std::string, uint64_t> skipped;
    bool mmol = false;  // the file gives glucose in mmol/L
};

// An export, or the sentence saying why nothing was read.
struct ReadResult {
    std::optional<ClarityExport> data;
    std::string message;  // set when data is none
};

// The quick test of file-kind detection: the title line has a field exactly
// "Event Type" and one beginning "Glucose Value (".
bool looks_like_clarity(std::string_view text);

// The whole file's decoded text.
[[nodiscard]] ReadResult read_clarity(std::string_view text);

// The fields of one comma-separated line: a double quote switches quoting on
// or off wherever it stands and is dropped, two of them inside quotes give
// one, and a comma inside quotes is text. The end of the line ends the last
// field even inside an open quote. At least one field; not trimmed.
std::vector<std::string> split_csv_line(std::string_view line);

// The same split for the readers' loops: `fields` views the line itself, or
// `storage` when the line holds a quote. Both are reused from line to line.
void split_csv_line_into(std::string_view line, std::vector<std::string_view>& fields,
                         std::string& storage);

std::vector<std::string> trim_fields(std::vector<std::string> fields);

// "{name}: {amount} {unit or units} (from Dexcom)", the name being "Insulin"
// or the subtype made "Fast-acting insulin".
std::string insulin_note(std::string_view subtype, std::string_view amount);

}  // namespace tavelin::dexcom
