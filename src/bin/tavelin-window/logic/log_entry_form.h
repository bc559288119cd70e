// The Add log entry window and Open my log in Notepad without their windows:
// what Save checks before the food-log writer, the note about the saved
// readings, the question after a save, the closing text and Notepad's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/sensor_kind.h"
#include "foundation/timeutil.h"

namespace tavelin::log_entry_form {

enum class Field { time, entry };

// The entry's time, or the sentence and the field to correct.
struct Checked {
    std::optional<timeutil::TypedTime> time;
    std::string message;
    Field field = Field::time;
};

// The time first, then a blank entry; the writer's refusals come after.
[[nodiscard]] Checked check(std::string_view time_text, std::string_view entry);

// What the user is told about readings for the entry's time, naming the file
// of the sensor kind; empty when they exist. A readings file that cannot be
// loaded counts as none.
std::string reading_note(const store::LoadResult& loaded, MinuteStamp entry_time, SensorKind kind);

// Asked after each save, Yes to write another.
std::string saved_question(std::string_view time_text, std::string_view note);

// Typed text would be lost by closing.
bool cancel_asks(std::string_view entry);

inline constexpr std::string_view cancel_question =
    "Close without saving this entry? What you typed will be lost.";

// One saved text per save: the writer's report, then the entry's time text.
std::string closing_text(const std::vector<std::string>& saved);

// ---- Open my log in Notepad ------------------------------------------------

inline constexpr std::string_view create_question =
    "You don't have a food log yet. Create an empty one, log.txt in this program's data folder, "
    "and open it in Notepad?";
inline constexpr std::string_view nothing_opened_text =
    "Nothing was opened. You don't have a food log yet. Press Add log entry (Alt+E) to write "
    "your first entry, or Open my log in Notepad again to create one.";

// `path` is the log's full path, shown when Notepad did not start.
std::string notepad_text(bool created, bool started, std::string_view path);

}  // namespace tavelin::log_entry_form
