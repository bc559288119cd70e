// The generated Unicode tables (unicode_tables.cpp); used by unicode.cpp only.
#pragma once

#include <cstdint>
#include <span>

namespace tavelin::unicode::tables {

struct Range {
    char32_t first;
    char32_t last;
};

// Characters first..last, every `stride`-th one, map to themselves + delta.
struct CaseRun {
    char32_t first;
    char32_t last;
    int32_t delta;
    uint32_t stride;
};

// A character whose full lower-case mapping is not its simple one; unused
// places of `lower` are 0.
struct LowerExpansion {
    char32_t code;
    char32_t lower[3];
};

// A character and its full upper-case form (one to three characters; unused
// places are 0).
struct UpperMapping {
    char32_t code;
    char32_t mapped[3];
};

// Sorted by code.
extern const std::span<const UpperMapping> upper_case_full;

// Sorted, non-overlapping.
extern const std::span<const Range> white_space;
extern const std::span<const Range> alphabetic;
extern const std::span<const Range> numeric;
extern const std::span<const Range> decimal_digit;
extern const std::span<const Range> control;
extern const std::span<const CaseRun> lower_case;
// Sorted by code.
extern const std::span<const LowerExpansion> lower_case_expansions;

}  // namespace tavelin::unicode::tables
