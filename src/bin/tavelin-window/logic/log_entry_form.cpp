/*
 * Turns the Add log entry and Open my log in Notepad steps into plain checks and texts. check
 * validates the typed time before the entry text, and reading_note compares the entry's time with
 * the last saved sensor time. The remaining functions word the question after a save, the closing
 * report and Notepad's outcome. Nothing here touches a window: callers show the strings and use
 * Checked::field to pick the control to correct.
 */
#include "bin/tavelin-window/logic/log_entry_form.h"

#include "bin/tavelin-window/logic/saved_texts.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "reports/sensor_kinds.h"

namespace tavelin::log_entry_form {

// The time is checked before the entry, so a bad time and a blank entry together report only the
// time. On success the message is empty and field keeps its Field::time default, which then names
// nothing to correct.
Checked check(std::string_view time_text, std::string_view entry) {
    timeutil::TypedTimeResult typed = timeutil::parse_typed_time(time_text);
    // typed.message is the parser's own reason; it is placed inside a fixed sentence that always
    // says nothing was saved.
    if (!typed.time) {
        return {std::nullopt,
                text::format("The time can't be used: {}. Nothing was saved.", typed.message),
                Field::time};
    }
    if (unicode::is_blank(entry)) {
        return {std::nullopt, "Type what you want to write in the entry first, then press Save.",
                Field::entry};
    }
    return {typed.time, {}, Field::time};
}

std::string reading_note(const store::LoadResult& loaded, MinuteStamp entry_time, SensorKind kind) {
    std::vector<MinuteStamp> times;
    // A load that produced no store leaves times empty, so an unreadable readings file gets the
    // same no-readings note as having none.
    if (loaded.store) times = store::sensor_times(*loaded.store);
    if (times.empty()) {
        return text::format(
            "\n\nYou have no saved readings yet, so this entry's sugar numbers will appear once "
            "you import a {}.",
            sensor::export_file(kind));
    }
    // Only the last element of sensor_times is compared. An entry strictly later than it gets the
    // newer-file note, and an entry at that same minute or earlier gets no note.
    if (times.back() < entry_time) {
        return text::format(
            "\n\nYour saved readings end at {}, before this entry, so its sugar numbers will "
            "appear once you import a newer {}.",
            timeutil::date_time_text(times.back()), sensor::export_file(kind));
    }
    return {};
}

std::string saved_question(std::string_view time_text, std::string_view note) {
    return text::format(
        "Saved your food log entry for {}.{}\n\nWould you like to add another entry?", time_text,
        note);
}

bool cancel_asks(std::string_view entry) {
    return !unicode::is_blank(entry);
}

// The three patterns go to the shared closing_text in this order: nothing saved, one save with its
// time, and several saves with the count and the last time.
std::string closing_text(const std::vector<std::string>& saved) {
    return saved_texts::closing_text(
        saved, {"Add log entry closed. Nothing was saved.", "Saved your food log entry for {}.",
                "Saved {} food log entries, the last one for {}."});
}

// created and started are independent. A newly created log that Notepad failed to open gives both
// sentences, the first ending in its own newline. An existing log that did open gives only the
// Notepad instructions.
std::string notepad_text(bool created, bool started, std::string_view path) {
    std::string out;
    if (created) out = "Created your food log, log.txt, in this program's data folder.\n";
    if (started) {
        out +=
            "Opened your food log in Notepad. Put each entry's time and date on its own line, "
            "such as 7:52 PM 10/29/2026 (in Notepad, F5 writes the time and date for you), then "
            "your words, then a blank line. Save in Notepad when you are done.";
    } else {
        out += text::format("Notepad could not be opened. Your food log is {}.", path);
    }
    return out;
}

}  // namespace tavelin::log_entry_form
