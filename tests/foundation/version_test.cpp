/*
 * Checks how the version wording, build number, beta flag and about text are formed. Each one is
 * compared against the constants in the build settings, so the tests follow whatever values the
 * build is given.
 */
#include "foundation/version.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "build_settings.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin::version {
namespace {

TEST(Version, VersionWords) {
    struct Case {
        const char* name;
        const char* words;
    };
    const Case cases[] = {{"1.4", "version 1.4"}, {"0.9 beta 2", "version 0.9 beta 2"},
                          {"beta 44", "beta 44"}, {"", ""},
                          {" 1.4", " 1.4"},       {"v1.4", "v1.4"}};
    for (const Case& c : cases) {
        // The word "version " is added only when the name starts with a digit: "1.4" gains it, but
        // " 1.4", "v1.4", "beta 44" and the empty name stay as they are. update_version_text must
        // agree in every case.
        EXPECT_EQ(version_words(c.name), c.words);
        EXPECT_EQ(update_version_text(c.name), c.words);
    }
}

TEST(Version, BuildNumbers) {
    struct Case {
        const char* text;
        std::optional<uint32_t> number;
    };
    // Spaces around the number and a leading plus are accepted. 4294967295 is the largest
    // uint32_t, so one more gives nullopt, as do a minus sign, an inner space, a decimal point,
    // letters and empty text.
    const Case cases[] = {{"43", 43u},
                          {" 43 ", 43u},
                          {"+43", 43u},
                          {"4294967295", 4294967295u},
                          {"4294967296", std::nullopt},
                          {"", std::nullopt},
                          {"dev", std::nullopt},
                          {"-1", std::nullopt},
                          {"4 3", std::nullopt},
                          {"43.1", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(read_build_number(c.text), c.number) << '"' << c.text << '"';
    // The built-in number must be exactly what the reader makes of the build text.
    EXPECT_EQ(build_number(), read_build_number(build::build_text));
}

TEST(Version, BetaNames) {
    // Both a bare "beta" and a "beta" after a number count.
    EXPECT_TRUE(is_beta_name("1.3 beta 1"));
    EXPECT_TRUE(is_beta_name("beta"));
    EXPECT_FALSE(is_beta_name("1.3"));
    EXPECT_FALSE(is_beta_name("1.3 Beta 1")) << "the test is case-sensitive";
    EXPECT_EQ(is_beta(), is_beta_name(build::version_name));
}

TEST(Version, AboutTextLines) {
    // The date is joined to the name with ", made ".
    EXPECT_EQ(version_and_date(),
              std::string(build::version_name) + ", made " + build::version_date);
    std::string about = about_text();
    std::vector<std::string_view> lines = utf8::split_lines(about);
    ASSERT_EQ(lines.size(), 6u) << about;
    // split_lines drops a CR before each LF, so the line checks below would not catch CR LF
    // endings; this separate search does.
    EXPECT_EQ(about.find('\r'), std::string::npos);
    EXPECT_EQ(lines[0], "Tavelin");
    EXPECT_EQ(lines[1], "Version: " + version_and_date() + ".");
    EXPECT_EQ(lines[2], std::string("Designed by ") + build::designer + ".");
    EXPECT_EQ(lines[3], std::string("Website: ") + build::website);
    EXPECT_EQ(lines[4], std::string("To report a problem or ask a question, email ") +
                            build::contact_email + ".");
    EXPECT_EQ(lines[5],
              "Food information comes from Open Food Facts, shared under the Open Database "
              "License, and, if you choose it in Settings, from the USDA's FoodData Central (U.S. "
              "Department of Agriculture, Agricultural Research Service).");
}

// The name follows "Designed by" mid-sentence and opens two sentences of the
// agreement, so an article in front of it reads wrongly in one place or the
// other.
TEST(Version, TheDesignerIsNamedWithoutAnArticle) {
    // Lowering the name first catches "The " and "A " as well. The emptiness assertion comes first
    // because an empty name would pass every starts_with check.
    const std::string lowered = unicode::to_lower(build::designer);
    ASSERT_FALSE(lowered.empty());
    for (std::string_view article : {"the ", "a ", "an "}) {
        EXPECT_FALSE(lowered.starts_with(article)) << build::designer;
    }
}

}  // namespace
}  // namespace tavelin::version
