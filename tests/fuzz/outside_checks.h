// What the targets for outside answers check beyond not crashing: what the
// window shows is whole UTF-8 text, every failure one finished sentence and
// every number written plainly.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/unicode.h"
#include "foundation/utf8.h"

namespace tavelin::fuzz {

inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// UTF-8 with no NUL and no other control character, on one line; with
// `several_lines`, line feeds, carriage returns and tabs may stand in it.
inline bool is_whole_text(std::string_view text, bool several_lines = false) {
    if (!utf8::is_valid(text)) return false;
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::decode_next(text, pos);
        if (several_lines && (c == U'\n' || c == U'\r' || c == U'\t')) continue;
        if (unicode::is_control(c)) return false;
    }
    return true;
}

// One line of text from outside as a list row or a box shows it: whole,
// trimmed, and not empty unless it may be.
inline void require_shown_line(std::string_view text, bool may_be_empty, const char* what) {
    require(is_whole_text(text), what);
    require(unicode::trim(text) == text, what);
    require(may_be_empty || !text.empty(), what);
}

// A failure the window shows: one line that begins with a capital letter and
// ends with a full stop.
inline void require_sentence(std::string_view text, const char* what) {
    require(is_whole_text(text), what);
    require(!text.empty() && text.front() >= 'A' && text.front() <= 'Z', what);
    require(text.back() == '.', what);
}

// A number as the program writes it: an optional minus, digits and at most
// one decimal point with digits after it; never an exponent, "inf" or "nan".
inline bool is_plain_number(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    const size_t point = text.find('.');
    auto digits = [](std::string_view part) {
        if (part.empty()) return false;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    if (point == std::string_view::npos) return digits(text);
    return digits(text.substr(0, point)) && digits(text.substr(point + 1));
}

// A fresh folder of its own as the working folder, so that data/ is the
// target's alone; made once and removed when the run ends. In memory where
// there is such a folder: every save is flushed, and a disk would set the pace.
inline void enter_scratch_folder(const char* name) {
    std::error_code error;
    const std::filesystem::path shared_memory = "/dev/shm";
    static const std::filesystem::path folder =
        (std::filesystem::is_directory(shared_memory, error)
             ? shared_memory
             : std::filesystem::temp_directory_path()) /
        (std::string(name) + "-" + std::to_string(static_cast<long long>(::getpid())));
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder / "data", error);
    require(!error, "the scratch folder can be made");
    std::filesystem::current_path(folder, error);
    require(!error, "the scratch folder can be entered");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(folder.parent_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    });
}

}  // namespace tavelin::fuzz
