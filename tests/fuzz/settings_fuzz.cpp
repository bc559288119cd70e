// The settings file is edited by hand in Notepad, so its reader meets
// anything. Beyond not crashing: every message is one line that begins with
// a capital letter and, unless it quotes the line it is about, ends with a
// full stop; every text of the record is UTF-8 with no NUL; the numbers the
// Settings window shows are written plainly; an unreadable file is left as
// it was; and a saved file reads back as the same record with nothing to
// say, and is saved again as the same file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../test_support/saved_settings.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "outside_checks.h"
#include "platform/platform.h"

using namespace tavelin;
using fuzz::require;

namespace {

void check_message(std::string_view message) {
    require(utf8::is_valid(message) && message.find('\0') == std::string_view::npos,
            "a message is UTF-8 with no NUL");
    require(message.find('\n') == std::string_view::npos, "a message is one line");
    require(!message.empty() && message.front() >= 'A' && message.front() <= 'Z',
            "a message begins with a capital letter");
    // "Line 3 of the settings file could not be read, so ...: " and the line.
    const bool quotes_a_line =
        message.starts_with("Line ") &&
        message.find(" of the settings file could not be read, so ") != std::string_view::npos;
    require(quotes_a_line || message.back() == '.', "a message ends with a full stop");
}

void check_text(std::string_view text) {
    require(utf8::is_valid(text) && text.find('\0') == std::string_view::npos,
            "a setting's text is UTF-8 with no NUL");
}

void check_record(const Settings& s) {
    for (std::string_view text : {std::string_view(s.report_name), std::string_view(s.report_birth),
                                  std::string_view(s.food_email), std::string_view(s.usda_key)}) {
        check_text(text);
    }
    if (s.readings_folder) check_text(*s.readings_folder);
    require(s.range_low < s.range_high, "the target range goes upwards");
    for (bool mmol : {false, true}) {
        for (int64_t end : {s.range_low, s.range_high}) {
            require(fuzz::is_plain_number(settings::format_range_number(end, mmol)),
                    "a range end is written plainly");
        }
    }
    check_text(settings::summary_text(s));
}

// The record as the file keeps it: the name and the date of birth are left
// out while they are not to be remembered, and a line break inside a value
// (a CR alone, as the lines are split at LF) is written as a space so that
// the value stays on its line.
Settings as_written(Settings s) {
    if (!s.remember_person) {
        s.report_name.clear();
        s.report_birth.clear();
    }
    auto one_line = [](std::string& text) {
        for (char& c : text) {
            if (c == '\r' || c == '\n') c = ' ';
        }
    };
    one_line(s.report_name);
    one_line(s.report_birth);
    one_line(s.food_email);
    if (s.readings_folder) one_line(*s.readings_folder);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_folder("tavelin-settings-fuzz");
    platform::overrides().in_memory_credentials = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::clear_memory_credentials();
    require(!files::write_whole(settings::file_path(), bytes), "the file can be written");

    settings::LoadResult first = settings::load();
    for (const std::string& message : first.messages) check_message(message);
    if (first.unreadable) {
        require(first.messages.size() == 1 && first.messages[0] == *first.unreadable,
                "an unreadable file is said once");
        std::string after;
        require(!files::read_whole(settings::file_path(), after) && after == bytes,
                "an unreadable file is left as it was");
        return 0;
    }
    check_record(first.settings);

    require(!test::save_settings(first.settings), "the record can be saved");
    settings::LoadResult second = settings::load();
    require(second.messages.empty() && !second.unreadable,
            "a saved file reads back with nothing to say");
    require(second.settings == as_written(first.settings),
            "a saved file reads back as the same record");

    // Saved again, nothing changes.
    std::string once;
    require(!files::read_whole(settings::file_path(), once), "the saved file can be read");
    require(!test::save_settings(second.settings), "the record can be saved again");
    std::string twice;
    require(!files::read_whole(settings::file_path(), twice) && twice == once,
            "a record read back is saved as the same file");
    return 0;
}
