// The running program's identity (set by the build) and its wording for the
// user, the problem log and the self-updater.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin::version {

inline constexpr std::string_view product_name = "Tavelin";

// "1.3 beta 1".
std::string_view version_name();
// "November 3rd, 2026".
std::string_view release_date();
// The build number as the build gave it; empty for a development build.
std::string_view build_text();

// "{name}, made {date}".
std::string version_and_date();

// The build text read as an unsigned 32-bit number; none when it does not read.
std::optional<uint32_t> build_number();
// The same rule for any build text: trimmed, one optional "+", digits.
std::optional<uint32_t> read_build_number(std::string_view text);

// Whether the running version's name contains "beta".
bool is_beta();
bool is_beta_name(std::string_view name);

// "version 1.4" when the name begins with a digit, else the name unchanged.
std::string version_words(std::string_view name);

// An update offer's version in words, from the offer's name.
std::string update_version_text(std::string_view offer_name);

// The About box text, lines joined by "\n".
std::string about_text();

// The agreement: seven paragraphs, a blank line ("\n\n") between them.
std::string agreement_text();

// The e-mail address that receives problem reports and layout reports.
std::string_view contact_address();
// The program's resources web page (a build setting).
std::string_view resources_url();
// The food-data service's key sign-up page (a build setting).
std::string_view usda_signup_url();

// Where the user downloads a readings file (build settings): the Libre
// reports page, and the Dexcom site inside and outside the United States.
std::string_view libreview_url();
std::string_view clarity_url();
std::string_view clarity_ous_url();

}  // namespace tavelin::version
