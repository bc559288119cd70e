/*
 * Exposes the build's settings as the program's identity and turns them into wording for the user.
 * Most functions return a build setting unchanged. version_and_date, about_text and agreement_text
 * assemble sentences through text::format. The beta, build-number and version-words functions
 * derive small facts from the names. Nothing is stored, so the calls can come in any order.
 */
#include "foundation/version.h"

#include "build_settings.h"
#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"

namespace tavelin::version {

std::string_view version_name() {
    return build::version_name;
}

std::string_view release_date() {
    return build::version_date;
}

std::string_view build_text() {
    return build::build_text;
}

std::string version_and_date() {
    // The placeholders are filled in order: the name, then the date.
    return text::format("{}, made {}", version_name(), release_date());
}

std::optional<uint32_t> read_build_number(std::string_view text) {
    // The text is trimmed before parse_u32 sees it, so padding in the build setting does not stop
    // it from reading; the result is none whenever parse_u32 gives none.
    return numbers::parse_u32(unicode::trim(text));
}

std::optional<uint32_t> build_number() {
    return read_build_number(build_text());
}

bool is_beta_name(std::string_view name) {
    // A case-sensitive search anywhere in the name: "1.3 beta 1" counts as beta, "1.3 Beta 1" does
    // not.
    return name.find("beta") != std::string_view::npos;
}

bool is_beta() {
    return is_beta_name(version_name());
}

std::string version_words(std::string_view name) {
    // Only an ASCII digit as the first character counts: "1.4" gives "version 1.4", while
    // "Preview" and "" come back unchanged.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') return text::format("version {}", name);
    return std::string(name);
}

std::string update_version_text(std::string_view offer_name) {
    // An offer is worded by the same rule as the running version.
    return version_words(offer_name);
}

std::string_view resources_url() {
    return build::resources_url;
}

std::string_view libreview_url() {
    return build::libreview_url;
}

std::string_view clarity_url() {
    return build::clarity_url;
}

std::string_view clarity_ous_url() {
    return build::clarity_ous_url;
}

std::string_view usda_signup_url() {
    return build::usda_signup_url;
}

std::string about_text() {
    // The five placeholders are filled in order: product name, name and date, designer, website,
    // contact address; the lines are joined by a single "\n".
    return text::format(
        "{}\nVersion: {}.\nDesigned by {}.\nWebsite: {}\nTo report a problem or ask a question, "
        "email {}.\nFood information comes from Open Food Facts, shared under the Open Database "
        "License, and, if you choose it in Settings, from the USDA's FoodData Central (U.S. "
        "Department of Agriculture, Agricultural Research Service).",
        product_name, version_and_date(), build::designer, build::website, contact_address());
}

std::string_view contact_address() {
    // The setting is trimmed on each call, so white space in it never reaches the About box or a
    // report.
    return unicode::trim(build::contact_email);
}

std::string agreement_text() {
    // There are three placeholders: the designer twice, then the update host, whose text is
    // followed by "/tvx" to name the address the update check asks; paragraphs are separated by
    // "\n\n".
    return text::format(
        "Welcome to Tavelin.\n\n"
        "Before you start, please read the following.\n\n"
        "This program shows facts about your own glucose readings and your own food log: numbers, "
        "times, highs and lows. It does not give medical advice, and it does not tell you what to "
        "eat or how to take your medicine. Talk to your doctor or nurse about any decisions about "
        "your health.\n\n"
        "You use this program at your own risk. The information it shows may be incomplete or "
        "wrong, for example if a file is missing readings, a reading from the sensor was off, or "
        "the program read something incorrectly. The program is provided as it is, with no "
        "promise that it is accurate or will work without problems. You are responsible for any "
        "decisions you make, and any actions you take, based on what this program shows you. {} "
        "(the developer of this program) is not responsible for those decisions or actions, or "
        "for anything that happens because of them. Always check with your doctor or nurse before "
        "changing how you eat, exercise, or take your medicine.\n\n"
        "This program was written using AI (artificial intelligence). {} designed it and tested "
        "it, along with beta testers, but because it was written using AI, something could be "
        "missing or not work quite right. If you would rather not use a program written using AI, "
        "you can choose Close program now. Nothing will have been saved or sent.\n\n"
        "This program never changes your data without asking you first. It only adds new "
        "readings, or new entries to your food log, when you say yes, and it never changes or "
        "removes anything already there.\n\n"
        "Your readings, food log and settings stay in the program's folder on this computer. They "
        "are never sent anywhere. Only two things ever go out to the internet. The first is Food "
        "lookup: the program sends the name of the food you typed, and the email address you "
        "entered in Settings, to the Open Food Facts food database on the internet, which asks "
        "for an email address so it knows who is searching. If you choose in Settings to also "
        "look up foods in the USDA's FoodData Central, the name of the food and your own USDA key "
        "are sent to it too. Food lookup tells you this again before it searches. The second is "
        "checking for updates: the program asks its website, {}/tvx, whether a newer version is "
        "out. Like any website visit, the website sees your internet address, but nothing about "
        "you or your health is sent. It only checks when you press Check for updates, or when "
        "the program opens if you chose that.",
        build::designer, build::designer, build::update_host);
}

}  // namespace tavelin::version
