// The update site's update.txt comes from outside, so its reader meets
// anything: the input is the site's answer, read as the check reads it and
// straight from the bytes. Beyond not crashing: every failure is one finished
// sentence; an offer's name is whole UTF-8 on one line, and its notes and
// changes are whole UTF-8 whose only controls are line breaks and tabs, with
// no NUL; the update window's texts are whole; and an offer is complete.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bin/tavelin-window/logic/update_flow.h"
#include "online/update.h"
#include "outside_checks.h"
#include "platform/platform.h"

using namespace tavelin;
using fuzz::require;

namespace {

std::string_view answer_body;

void check_offer(const update::UpdateInfo& offer) {
    fuzz::require_shown_line(offer.name, false, "the offer's name is one whole line");
    require(fuzz::is_whole_text(offer.notes, true), "the notes are whole");
    require(fuzz::is_whole_text(offer.changes, true), "the changes are whole");
    require(!offer.archive_name.empty(), "an offer names its archive");
    require(offer.sha256.size() == 64, "a digest of 64 digits");
    for (char c : offer.sha256) {
        require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "lower-case hexadecimal");
    }

    fuzz::require_shown_line(update_flow::offer_name(offer), false, "the offer's version");
    for (auto mode : {update_flow::UpdateWindowMode::offer_asked,
                      update_flow::UpdateWindowMode::offer_at_start}) {
        update_flow::UpdateWindowContent content = update_flow::prompt(mode, offer);
        require(fuzz::is_whole_text(content.label), "the window's label is one whole line");
        require(content.text == offer.changes, "the window shows the changes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::overrides().https = [](const platform::HttpsRequest&, uint32_t& status,
                                     const platform::HttpsPieces& pieces) {
        status = 200;
        (void)pieces(answer_body);
        return std::optional<platform::HttpsError>();
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    answer_body = bytes;

    for (bool betas : {false, true}) {
        for (uint32_t running : {0u, 43u}) {
            update::CheckResult result = update::check_for_update(running, betas);
            require(!result.offer || !result.failure, "an offer or a failure, not both");
            if (result.failure) {
                fuzz::require_sentence(*result.failure, "a failed check is one sentence");
                require(*result.failure == update::unreadable_information,
                        "an answer that came is unreadable, never unreached");
            }
            if (result.offer) {
                require(result.offer->build_number > running, "only a newer build is offered");
                check_offer(*result.offer);
            }
            if (auto said = update_flow::manual_check_message(result, betas)) {
                fuzz::require_sentence(*said, "Check for updates says one sentence");
            }
        }

        // The bytes as they stand, not decoded on the way.
        if (std::optional<update::UpdateInfo> offer = update::parse_update_info(bytes, betas)) {
            require(offer->changes.empty(), "the changes wait for the check");
            check_offer(*offer);
        }
    }
    return 0;
}
