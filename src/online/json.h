// JSON text to a tree of values and back: the food databases' answers and the
// food-lookup cache file. The reader is a little more lenient than the JSON
// standard (number forms, raw control characters in strings, Unicode white
// space, repeated byte-order marks); the writer's layout is the cache file's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavelin {

enum class JsonKind : uint8_t { Null, Bool, Number, String, Array, Object };

struct JsonMember;

// One value. An object is a list of pairs in text order: a name may occur
// twice, and lookups take the first pair. Every accessor gives none for a
// value of another kind, so a value of an unexpected kind counts as absent.
struct JsonValue {
    // In the order of JsonKind.
    std::variant<std::monostate, bool, double, std::string, std::vector<JsonValue>,
                 std::vector<JsonMember>>
        data;

    static JsonValue of_bool(bool value);
    static JsonValue of_number(double value);
    static JsonValue of_string(std::string value);  // UTF-8
    static JsonValue of_array(std::vector<JsonValue> elements);
    static JsonValue of_object(std::vector<JsonMember> members);

    JsonKind kind() const { return static_cast<JsonKind>(data.index()); }

    std::optional<bool> as_bool() const;
    std::optional<double> as_number() const;
    std::optional<std::string_view> as_str() const;
    const std::vector<JsonValue>* as_array() const;
    const std::vector<JsonMember>* as_object() const;

    // The value of the first pair with exactly this name (byte for byte).
    const JsonValue* get(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

namespace json {

// The value, or why the text is not JSON: a short lower-case phrase without
// a full stop, for the caller's own sentence.
struct Parsed {
    std::optional<JsonValue> value;
    std::string failure;  // set when value is none
};

// Reads exactly one value from UTF-8 text (leading byte-order marks skipped,
// white space allowed around it).
[[nodiscard]] Parsed parse(std::string_view text);

// Appends the value's text to `out`: objects on one line, array elements
// separated by a comma and CR LF, numbers without exponent.
void write(const JsonValue& value, std::string& out);

// The number of a Number; for a String, its trimmed text read as a double
// (sign, decimal form, inf, infinity, nan); none otherwise.
[[nodiscard]] std::optional<double> number_of(const JsonValue& value);

}  // namespace json
}  // namespace tavelin
