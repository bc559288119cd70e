/*
 * Reads the update site's update.txt into an offer, runs the check a background worker makes, and
 * cuts sections out of the change log by build number. parse_update_info splits the file at its
 * first blank line into header lines and notes, and it fills one record for the main release and
 * one for the beta. offer_from_record turns each complete record into an UpdateInfo, and
 * check_for_update fetches the file, compares build numbers and attaches the changes taken from
 * the notes. background_check decides what the main window receives, and update_check_thread puts
 * that into the locked slot before it notifies the window. Change-log headings get build numbers
 * counted upward from the log's bottom.
 */
#include "online/update.h"

#include <thread>

#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/numbers.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/utf8.h"
#include "foundation/version.h"
#include "online/web.h"

namespace tavelin::update {

namespace {

// The first header line, trimmed, must equal this exactly, or the whole file counts as unreadable.
constexpr std::string_view header_words = "Tavelin update information";
constexpr std::string_view missing_change_log =
    "The change log for this version couldn't be found. It is the file Change log.txt in this "
    "program's folder.";

// Only A to Z are changed; every other byte, UTF-8 included, stays as it is.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void set_field(UpdateRecord& record, std::string_view key, std::string_view value) {
    // Keys not listed here are ignored, and when a key repeats, its later line replaces the
    // earlier value.
    if (key == "Name" || key == "name") {
        record.name = std::string(value);
    } else if (key == "Zip" || key == "zip") {
        record.archive_name = std::string(value);
    } else if (key == "Size" || key == "size") {
        record.size = numbers::parse_u64(value);
    } else if (key == "Number" || key == "Newest beta") {
        record.build_number = numbers::parse_u32(value);
    } else if (key == "SHA-256") {
        record.sha256 = ascii_lower(value);
    }
}

// The text's lines split at LF, each without a CR at its end.
template <typename Each>
void for_each_log_line(std::string_view text, Each&& each) {
    // Lines are counted from 0 in the order utf8::for_each_line yields them. number_headings
    // stores these indexes and change_log_between matches on them, so both must walk the same text
    // through this function.
    size_t index = 0;
    utf8::for_each_line(text, [&](const utf8::Line& line) {
        std::string_view content = line.text;
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        each(index++, content);
    });
}

}  // namespace

ResultSlot& result_slot() {
    // A function-local static is initialised once, even when several threads call this first.
    static ResultSlot* slot = new ResultSlot;
    return *slot;
}

void put_result(UpdateCheckResult result) {
    ResultSlot& slot = result_slot();
    std::lock_guard guard(slot.lock);
    slot.result = std::move(result);
}

std::optional<UpdateCheckResult> take_result() {
    ResultSlot& slot = result_slot();
    std::lock_guard guard(slot.lock);
    std::optional<UpdateCheckResult> taken = std::move(slot.result);
    // Moving out of an optional leaves it engaged and holding a moved-from value, so the reset is
    // what makes the slot read as empty.
    slot.result.reset();
    return taken;
}

Context& context() {
    static Context* value = new Context;
    return *value;
}

std::string lf_newlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR is dropped only when an LF follows it, so "a\r\nb\rc" becomes "a\nb\rc".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::optional<UpdateInfo> offer_from_record(const UpdateRecord& record, std::string_view notes) {
    // The build number, digest, size and archive name are all required; only the name may be
    // missing.
    if (!record.build_number || !record.sha256 || !record.size || !record.archive_name) {
        return std::nullopt;
    }
    const std::string& digest = *record.sha256;
    // The digest must be exactly 64 hex digits, in either case, before it is lower-cased.
    if (digest.size() != 64) return std::nullopt;
    for (char c : digest) {
        if (!is_hex_digit(c)) return std::nullopt;
    }
    if (record.archive_name->empty()) return std::nullopt;
    UpdateInfo offer;
    // The name and the notes are shown: a NUL would end them there, and a
    // name of only controls would show as nothing.
    offer.name = unicode::shown_line(record.name.value_or(""));
    // For build 45 this gives "beta 45".
    if (offer.name.empty()) offer.name = text::format("beta {}", *record.build_number);
    offer.archive_name = *record.archive_name;
    offer.sha256 = ascii_lower(digest);
    offer.notes = unicode::without_controls(notes, unicode::LineBreaks::keep);
    offer.size = *record.size;
    offer.build_number = *record.build_number;
    return offer;
}

std::optional<UpdateInfo> parse_update_info(std::string_view file_text, bool betas) {
    // After the LF conversion, the first "\n\n" is the first blank line; a line that holds only
    // spaces does not count as blank. A blank at position 0 would leave the header empty.
    std::string text = lf_newlines(utf8::skip_byte_order_marks(file_text));
    size_t blank = text.find("\n\n");
    if (blank == std::string::npos || blank == 0) return std::nullopt;
    std::string_view header = std::string_view(text).substr(0, blank);
    std::string_view notes = std::string_view(text).substr(blank + 2);

    UpdateRecord main_record;
    UpdateRecord beta_record;
    bool first = true;
    bool readable = true;
    for_each_log_line(header, [&](size_t, std::string_view line) {
        if (first) {
            first = false;
            // Only the first line decides readability. Later lines are still parsed, but their
            // records are discarded.
            readable = unicode::trim(line) == header_words;
            return;
        }
        // Splits at the first colon, so the value may itself contain colons.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        std::string_view key = unicode::trim(line.substr(0, colon));
        std::string_view value = unicode::trim(line.substr(colon + 1));
        // "Beta Size: 123" sets the beta record's size, while "Beta: 45" sets the beta's build
        // number directly.
        if (key.starts_with("Beta ")) {
            set_field(beta_record, key.substr(5), value);
        } else if (key == "Beta") {
            beta_record.build_number = numbers::parse_u32(value);
        } else {
            set_field(main_record, key, value);
        }
    });
    if (!readable) return std::nullopt;

    std::optional<UpdateInfo> main_offer = offer_from_record(main_record, notes);
    // The main record must be complete even when betas are wanted. The beta wins only if betas are
    // on, its record is complete and its build is strictly higher: a main build of 40 and a beta
    // of 45 give the beta, while a beta of 40 gives the main release.
    if (!main_offer) return std::nullopt;
    std::optional<UpdateInfo> beta_offer = offer_from_record(beta_record, notes);
    if (betas && beta_offer && beta_offer->build_number > main_offer->build_number) {
        return beta_offer;
    }
    return main_offer;
}

CheckResult check_for_update(uint32_t running_build, bool betas) {
    HttpResponse response =
        web::get_text(service, web::endpoints().update_site, "/tvx/update.txt", user_agent);
    // A failed request gives the reach sentence; any status other than 200 is treated as
    // unreadable information.
    if (!response.ok()) return CheckResult{std::nullopt, std::string(cannot_reach)};
    std::optional<UpdateInfo> offer;
    if (response.status == 200) offer = parse_update_info(response.body, betas);
    if (!offer) return CheckResult{std::nullopt, std::string(unreadable_information)};
    // Returning both fields empty means nothing is newer, as when the running build and the
    // offered build are both 45.
    if (offer->build_number <= running_build) return {};
    // The notes also serve as change-log text: this takes the sections whose builds lie above the
    // running build, up to and including the offered one.
    offer->changes = change_log_between(offer->notes, running_build, offer->build_number);
    return CheckResult{std::move(offer), std::nullopt};
}

namespace {

bool runs_from_build_folder() {
    OwnFile own = own_exe_and_folder();
    // If the program's own file cannot be found, this gives false, and the download goes ahead.
    return !own.failure && folders::is_build_folder(own.folder);
}

}  // namespace

UpdateCheckResult background_check(UpdatesMode mode, uint32_t running_build,
                                   std::optional<uint32_t> skipped_build, bool betas) {
    using Kind = UpdateCheckResult::Kind;
    // Any other mode does nothing at all, not even a fetch.
    if (mode != UpdatesMode::ask && mode != UpdatesMode::automatic) return {};
    CheckResult check = check_for_update(running_build, betas);
    // In the background, a failure sentence is dropped and the window receives nothing.
    if (!check.offer) return {};
    UpdateCheckResult result;
    if (mode == UpdatesMode::ask) {
        // Only the exact skipped build is suppressed; a newer build is offered again.
        if (skipped_build && *skipped_build == check.offer->build_number) return {};
        result.kind = Kind::offer;
        result.offer = std::move(*check.offer);
        return result;
    }
    // Asked before the download, so that a build-folder copy fetches nothing.
    if (runs_from_build_folder()) return {};
    DownloadResult download = download_update(*check.offer);
    if (download.failure) return {};
    result.kind = Kind::downloaded;
    result.archive = std::move(download.bytes);
    result.downloaded_build = check.offer->build_number;
    return result;
}

void update_check_thread(UpdatesMode mode, uint32_t running_build,
                         std::optional<uint32_t> skipped_build, bool betas, uintptr_t window) {
    // The result goes into the slot before the window is told, so it is already there when the
    // window reacts. The post's outcome is discarded.
    put_result(background_check(mode, running_build, skipped_build, betas));
    if (context().notify) {
        context().notify(window);
    } else {
        (void)platform::post_to_window(window, result_message);
    }
}

// ---- The change log ----

std::optional<ChangeLogHeading> parse_heading(std::string_view line, size_t line_number) {
    ChangeLogHeading heading;
    heading.line = line_number;
    if (line.starts_with("Version ")) {
        // A release heading needs " - " somewhere, as in "Version 1.4 - Faster search".
        if (line.find(" - ") == std::string_view::npos) return std::nullopt;
        heading.kind = ChangeLogHeading::Kind::release;
        heading.text = std::string(line);
        return heading;
    }
    if (!line.starts_with("Beta ")) return std::nullopt;
    // The text between "Beta " and the first dash, trimmed, must be a number. "Beta 45 - Version
    // 1.4 - Faster search" gives build 45 with the text from "Version" on, while "Beta 45 - fixes"
    // keeps the whole line as its text.
    size_t dash = line.find('-', 5);
    if (dash == std::string_view::npos) return std::nullopt;
    std::optional<uint32_t> build = numbers::parse_u32(unicode::trim(line.substr(5, dash - 5)));
    if (!build) return std::nullopt;
    heading.kind = ChangeLogHeading::Kind::beta;
    heading.build_number = *build;
    std::string_view after = unicode::trim_start(line.substr(dash + 1));
    heading.text = std::string(after.size() > 7 && after.starts_with("Version ") ? after : line);
    return heading;
}

std::vector<ChangeLogHeading> number_headings(std::string_view text) {
    std::vector<ChangeLogHeading> headings;
    for_each_log_line(text, [&](size_t index, std::string_view line) {
        if (auto heading = parse_heading(line, index)) headings.push_back(std::move(*heading));
    });
    uint32_t running = 0;
    // Walks from the bottom of the log. A beta sets the running number, and each release takes the
    // running number plus one: reading upward, Version 1.0 gets 1, then Beta 3, then Version 1.1
    // gets 4.
    for (auto it = headings.rbegin(); it != headings.rend(); ++it) {
        if (it->kind == ChangeLogHeading::Kind::beta) {
            running = it->build_number;
        } else {
            running += 1;
            it->build_number = running;
        }
    }
    return headings;
}

std::string change_log_between(std::string_view text, uint32_t lower, uint32_t upper) {
    std::vector<ChangeLogHeading> headings = number_headings(text);
    size_t next = 0;
    bool inside = false;
    std::string out;
    bool any = false;
    auto append = [&](std::string_view line) {
        if (any) out += '\n';
        out += line;
        any = true;
    };
    for_each_log_line(text, [&](size_t index, std::string_view line) {
        // The headings are in line order, so one cursor is enough. Lines above the first heading
        // are never copied.
        if (next < headings.size() && headings[next].line == index) {
            const ChangeLogHeading& heading = headings[next++];
            // With a lower of 4 and an upper of 8, the sections of builds 5 through 8 are copied,
            // each starting with its heading text.
            inside = heading.build_number > lower && heading.build_number <= upper;
            if (inside) append(heading.text);
        } else if (inside) {
            append(line);
        }
    });
    // Trimming drops any white space at either end of the joined text.
    return std::string(unicode::trim(out));
}

std::string read_change_log() {
    OwnFile own = own_exe_and_folder();
    if (own.failure) return {};
    std::string bytes;
    // A true result from read_whole means the read failed, and any failure gives an empty log.
    if (files::read_whole(own.folder / "Change log.txt", bytes)) return {};
    // A file that is not valid UTF-8 is rejected as a whole.
    if (!utf8::is_valid(bytes)) return {};
    return lf_newlines(utf8::skip_byte_order_marks(bytes));
}

std::string changes_since(uint32_t build) {
    // UINT32_MAX as the upper bound takes in every section above build.
    std::string changes = change_log_between(read_change_log(), build, UINT32_MAX);
    // An empty result gives the sentence, whether the file could not be read or it holds no
    // section above build.
    if (changes.empty()) return std::string(missing_change_log);
    return changes;
}

std::string version_name_in_log(std::string_view text, uint32_t build) {
    for (const ChangeLogHeading& heading : number_headings(text)) {
        if (heading.build_number != build) continue;
        std::string_view words = heading.text;
        // Only the first heading with this build is considered. If it is not a "Version" heading,
        // the loop breaks and the beta name is used.
        if (words.size() > 7 && words.starts_with("Version ")) {
            // "Version 1.4 - Faster search" is cut to "1.4" before version_words formats it.
            words.remove_prefix(8);
            size_t dash = words.find(" - ");
            if (dash != std::string_view::npos) words = words.substr(0, dash);
            return version::version_words(words);
        }
        break;
    }
    return text::format("beta {}", build);
}

std::string version_name_of_build(uint32_t build) {
    return version_name_in_log(read_change_log(), build);
}

std::optional<uint32_t> current_build() {
    return version::build_number();
}

std::string current_version_text() {
    return version::version_words(version::version_name());
}

}  // namespace tavelin::update
