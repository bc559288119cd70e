// Placeholder formatting for the program's texts: "{}", "{:02}", "{:04}",
// "{:.1}" (any width or precision), "{{" and "}}". Our compilers have no
// std::format, and every text goes through this one helper.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace tavelin::text {

struct FormatArg {
    enum class Kind { signed_int, unsigned_int, floating, string };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string_view s;
};

template <typename T>
FormatArg make_format_arg(const T& value) {
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return FormatArg{FormatArg::Kind::string, 0, 0, 0, value ? "true" : "false"};
    } else if constexpr (std::is_same_v<V, char>) {
        return FormatArg{FormatArg::Kind::string, 0, 0, 0, std::string_view(&value, 1)};
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        return FormatArg{FormatArg::Kind::signed_int, static_cast<int64_t>(value), 0, 0, {}};
    } else if constexpr (std::is_integral_v<V>) {
        return FormatArg{FormatArg::Kind::unsigned_int, 0, static_cast<uint64_t>(value), 0, {}};
    } else if constexpr (std::is_floating_point_v<V>) {
        return FormatArg{FormatArg::Kind::floating, 0, 0, static_cast<double>(value), {}};
    } else {
        return FormatArg{FormatArg::Kind::string, 0, 0, 0, std::string_view(value)};
    }
}

std::string format_args(std::string_view pattern, const FormatArg* args, size_t count);

template <typename... Args>
std::string format(std::string_view pattern, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return format_args(pattern, nullptr, 0);
    } else {
        const FormatArg list[] = {make_format_arg(args)...};
        return format_args(pattern, list, sizeof...(Args));
    }
}

// "1 entry", "3 entries": the count and the word that goes with it.
std::string count_text(uint64_t count, std::string_view one, std::string_view many);

}  // namespace tavelin::text
