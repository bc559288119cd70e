// The sensor model the user wears, as the `sensor` setting names it.
#pragma once

#include <optional>
#include <string_view>

namespace tavelin {

enum class SensorKind { libre15, libre14, dexcom_g7_15, dexcom_g7 };

}  // namespace tavelin

namespace tavelin::sensor {

// Exactly "libre15", "libre14", "dexcom_g7_15" or "dexcom_g7"; nothing else.
std::optional<SensorKind> parse_kind(std::string_view text);

// The word the settings file keeps for the kind.
std::string_view kind_name(SensorKind kind);

}  // namespace tavelin::sensor
