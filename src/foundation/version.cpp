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
    return text::format("{}, made {}", version_name(), release_date());
}

std::optional<uint32_t> read_build_number(std::string_view text) {
    return numbers::parse_u32(unicode::trim(text));
}

std::optional<uint32_t> build_number() {
    return read_build_number(build_text());
}

bool is_beta_name(std::string_view name) {
    return name.find("beta") != std::string_view::npos;
}

bool is_beta() {
    return is_beta_name(version_name());
}

std::string version_words(std::string_view name) {
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') return text::format("version {}", name);
    return std::string(name);
}

std::string update_version_text(std::string_view offer_name) {
    return version_words(offer_name);
}

std::string_view resources_url() {
    return build::resources_url;
}

std::string about_text() {
    return text::format(
        "{}\nVersion: {}.\nDesigned by {}.\nWebsite: {}\nTo report a problem or ask a question, "
        "email {}.\nFood information comes from Open Food Facts, shared under the Open Database "
        "License, and, if you choose it in Settings, from the USDA's FoodData Central (U.S. "
        "Department of Agriculture, Agricultural Research Service).",
        product_name, version_and_date(), build::designer, build::website, contact_address());
}

std::string_view contact_address() {
    return unicode::trim(build::contact_email);
}

}  // namespace tavelin::version
