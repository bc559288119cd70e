// The number of members of a plain struct, found by how many values its
// braces take. A table that must have a row for every member checks its
// length against it, so a member added without its row stops the build.
#pragma once

#include <cstddef>

namespace tavelin {

namespace detail {
// Stands for a value of any type; only ever named inside braces that are
// never evaluated.
struct AnyValue {
    template <typename T>
    operator T() const;
};
}  // namespace detail

// Only for a struct whose members are neither C arrays nor plain structs:
// the braces would fill those element by element and count each element
// as a member (`int a[3]` counts three).
template <typename T, typename... Values>
consteval size_t member_count() {
    if constexpr (requires { T{Values{}..., detail::AnyValue{}}; }) {
        return member_count<T, Values..., detail::AnyValue>();
    } else {
        return sizeof...(Values);
    }
}

}  // namespace tavelin
