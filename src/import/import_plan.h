// What Read file hands back: a text for the user to hear and, when there is
// something to bring in, a plan that Import later carries out. A plan owns
// everything Import needs, so the preview can be thrown away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/store.h"

namespace tavelin {

// The saved food lookups (online/food_lookup.h).
struct FoodLookups;

namespace import {

// The order of the Import window's "File type" radio buttons.
enum class ImportFileType : uint8_t {
    Detect = 0,
    Libre = 1,
    Dexcom = 2,
    MyFoodLog = 3,
    OtherCopy = 4,
};

// New readings, none of them in the readings file when the preview was made.
struct AddReadings {
    ReadingSet readings;  // never empty
    friend bool operator==(const AddReadings&, const AddReadings&) = default;
};

// A food-log file to copy as data\log.txt, which did not exist.
struct CopyFoodLog {
    std::string path;  // UTF-8, as the user gave it
    friend bool operator==(const CopyFoodLog&, const CopyFoodLog&) = default;
};

// Entries to append to data\log.txt, refused when the file no longer holds
// exactly `snapshot`.
struct AppendFoodLog {
    std::vector<std::string> entries;  // header line and text lines joined by CRLF; never empty
    std::string snapshot;              // the file's bytes when read; empty when there was none
    friend bool operator==(const AppendFoodLog&, const AppendFoodLog&) = default;
};

// Another copy's saved searches and details, as loaded, to merge into ours.
struct MergeFoodLookups {
    std::shared_ptr<const FoodLookups> lookups;  // never null
};

// One part of a group: any plan but a group.
using PlanPart = std::variant<AddReadings, CopyFoodLog, AppendFoodLog, MergeFoodLookups>;

// Parts carried out in order; never empty.
struct Group {
    std::vector<PlanPart> parts;
};

using ImportPlan = std::variant<AddReadings, CopyFoodLog, AppendFoodLog, MergeFoodLookups, Group>;

struct ReadFileResult {
    std::string text;  // lines joined by "\n"
    std::optional<ImportPlan> plan;
};

}  // namespace import
}  // namespace tavelin
