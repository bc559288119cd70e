/*
 * Maps each sensor kind to its settings word through one table that both parse_kind and kind_name
 * search.
 */
#include "foundation/sensor_kind.h"

#include <array>
#include <utility>

namespace tavelin::sensor {

namespace {

constexpr std::array<std::pair<SensorKind, std::string_view>, 4> names{{
    {SensorKind::libre15, "libre15"},
    {SensorKind::libre14, "libre14"},
    {SensorKind::dexcom_g7_15, "dexcom_g7_15"},
    {SensorKind::dexcom_g7, "dexcom_g7"},
}};

}  // namespace

// The match is exact: "Libre15" or " libre15" gives none.
std::optional<SensorKind> parse_kind(std::string_view text) {
    for (const auto& [kind, name] : names) {
        if (name == text) return kind;
    }
    return std::nullopt;
}

std::string_view kind_name(SensorKind kind) {
    for (const auto& [each, name] : names) {
        if (each == kind) return name;
    }
    // A value that matches no row gets the first row's word, "libre15".
    return names[0].second;
}

}  // namespace tavelin::sensor
