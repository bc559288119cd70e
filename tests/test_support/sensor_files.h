// Every sensor kind with the file its user is sent to import.
#pragma once

#include <string_view>

#include "foundation/sensor_kind.h"

namespace tavelin::test {

struct KindFile {
    SensorKind kind;
    std::string_view file;
};

inline constexpr KindFile kind_files[] = {{SensorKind::libre15, "Libre file"},
                                          {SensorKind::libre14, "Libre file"},
                                          {SensorKind::dexcom_g7_15, "Dexcom Clarity file"},
                                          {SensorKind::dexcom_g7, "Dexcom Clarity file"}};

}  // namespace tavelin::test
