// Food-database answers and cache files from another copy are outside
// input. Beyond not crashing: a failure is one of the known phrases, and
// whatever reads writes a text that reads back to the same text again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "online/json.h"

using namespace tavelin;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool known_phrase(std::string_view phrase) {
    static const std::string_view fixed[] = {
        "it is nested too deeply",
        "a value was expected",
        "a comma or ] was expected",
        "a comma or } was expected",
        "a colon was expected",
        "a name in quotation marks was expected",
        "a string has no closing quotation mark",
        "half of a character is missing",
        "an unknown \\ code was found",
        "a \\u code is not four hex digits",
        "there was more after the end",
        "\"true\" was expected",
        "\"false\" was expected",
        "\"null\" was expected",
    };
    for (std::string_view known : fixed) {
        if (phrase == known) return true;
    }
    return phrase.size() > 17 && phrase.front() == '"' &&
           phrase.substr(phrase.size() - 17) == "\" is not a number";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    json::Parsed parsed = json::parse(text);
    if (!parsed.value) {
        require(known_phrase(parsed.failure));
        return 0;
    }
    std::string once;
    json::write(*parsed.value, once);
    json::Parsed again = json::parse(once);
    require(again.value.has_value());
    std::string twice;
    json::write(*again.value, twice);
    require(once == twice);
    return 0;
}
