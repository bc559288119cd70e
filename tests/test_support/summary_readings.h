// Short ways to write the readings of a summary test.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "data/store.h"

namespace tavelin::test {

inline constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
inline constexpr int64_t min64 = std::numeric_limits<int64_t>::min();

// A reading of the sensor in use (automatic unless said otherwise).
inline Reading sensor(MinuteStamp time, int64_t glucose,
                      ReadingKind kind = ReadingKind::automatic) {
    return Reading{"3MH0001", time, glucose, kind};
}

// A finger stick typed into the program.
inline Reading typed(MinuteStamp time, int64_t glucose) {
    return Reading{std::string(store::finger_stick_serial), time, glucose,
                   ReadingKind::finger_stick};
}

inline ReadingsStore store_of(std::vector<Reading> readings) {
    return ReadingsStore::from_readings(std::move(readings));
}

}  // namespace tavelin::test
