// The JSON reader against a public conformance suite: every case that must
// be read is read; every case that must be refused is refused, except the
// few that this reader accepts on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/files.h"
#include "online/json.h"
#include "platform/platform.h"

namespace tavelin::json {
namespace {

// Refused by the suite, read by us: each with the rule that reads it.
const std::map<std::string, std::string> accepted_on_purpose = {
    {"n_number_-01.json", "leading zeros"},
    {"n_number_neg_int_starting_with_zero.json", "leading zeros"},
    {"n_number_with_leading_zero.json", "leading zeros"},
    {"n_number_-2..json", "a point with no digits after it"},
    {"n_number_0.e1.json", "a point with no digits after it"},
    {"n_number_2.e+3.json", "a point with no digits after it"},
    {"n_number_2.e-3.json", "a point with no digits after it"},
    {"n_number_2.e3.json", "a point with no digits after it"},
    {"n_number_real_without_fractional_part.json", "a point with no digits after it"},
    {"n_number_neg_real_without_int_part.json", "a fraction without an integer part"},
    {"n_string_unescaped_ctrl_char.json", "raw control characters in strings"},
    {"n_string_unescaped_newline.json", "raw control characters in strings"},
    {"n_string_unescaped_tab.json", "raw control characters in strings"},
    {"n_structure_whitespace_formfeed.json", "Unicode white space, form feed included"},
};

TEST(JsonConformance, TheSuitesCases) {
    const auto folder = std::filesystem::path(TAVELIN_TESTS_FOLDER) / "online" / "json_test_suite";
    std::vector<std::filesystem::path> names;
    ASSERT_FALSE(platform::list_folder(folder, names));
    int read = 0;
    int refused = 0;
    int accepted = 0;
    for (const auto& name : names) {
        std::string file = platform::path_to_utf8(name);
        if (file.size() < 2 || file[1] != '_') continue;
        std::string text;
        ASSERT_FALSE(platform::read_file(folder / name, text)) << file;
        Parsed parsed = parse(text);
        if (file[0] == 'y') {
            EXPECT_TRUE(parsed.value) << file << ": " << parsed.failure;
            ++read;
        } else if (accepted_on_purpose.count(file)) {
            EXPECT_TRUE(parsed.value)
                << file << " (" << accepted_on_purpose.at(file) << "): " << parsed.failure;
            ++accepted;
        } else {
            EXPECT_FALSE(parsed.value) << file << " was read";
            ++refused;
        }
    }
    // The whole suite was there.
    EXPECT_EQ(read, 95);
    EXPECT_EQ(accepted, static_cast<int>(accepted_on_purpose.size()));
    EXPECT_EQ(refused, 188 - accepted);
}

}  // namespace
}  // namespace tavelin::json
