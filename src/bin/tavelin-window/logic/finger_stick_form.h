// The finger-stick windows without their windows: the whole Save as one
// decision over what the form holds and what it was filled with, the
// snapshot and the two Cancel rules, and the list's rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store.h"
#include "foundation/timeutil.h"

namespace tavelin::finger_stick_form {

// What the form's controls hold.
struct Form {
    int64_t day = 0;  // from the date entry
    std::string time_text;
    std::string reading_text;
    bool mg_dl_checked = false;
    bool mmol_checked = false;
};

// The reading being changed; none while adding.
struct Editing {
    MinuteStamp time = 0;
    int64_t mg_dl = 0;
    friend bool operator==(const Editing&, const Editing&) = default;
};

// What the form was filled with.
struct Filled {
    std::optional<Editing> editing;
    std::string value_text;  // the Reading box text
    bool mmol = false;       // the unit checked
};

enum class Field { time, reading };

enum class Action {
    refuse,           // `message` in a box, the focus to `field`
    nothing_changed,  // the same, after the question if there is one
    change,
    add,
};

struct Decision {
    Action action = Action::refuse;
    std::string message;
    Field field = Field::reading;
    // Asked (No the default) before anything else happens; No saves nothing
    // and focuses the Reading box.
    std::optional<std::string> question;
    MinuteStamp time = 0;
    int64_t mg_dl = 0;
    std::string description;  // what was saved, as the user hears it
    bool typed_mmol = false;  // the unit the value was typed in
};

// `display_mmol` is the display unit.
[[nodiscard]] Decision decide_save(const Form& form, const Filled& filled, bool display_mmol);

// The typed unit: mmol/L only when its radio alone is checked.
bool typed_in_mmol(const Form& form);

// The Reading box text the form is filled with for a reading being changed.
std::string value_text(int64_t mg_dl, bool mmol);

// "{day}|{time}|{reading}|{unit}" over the trimmed texts.
std::string snapshot(const Form& form);

// Closing asks: adding, when the Reading box holds more than white space;
// changing, when the snapshot differs from the one taken at filling.
bool cancel_asks(const Form& form, const Filled& filled, std::string_view filled_snapshot);
std::string_view cancel_question(const Filled& filled);

// "Changed the finger-stick reading of {} to {}."
std::string changed_sentence(const Editing& old, std::string_view new_description);
std::string remove_question(const Editing& reading);
std::string removed_sentence(const Editing& reading);

// Asked after each add, Yes to add another.
std::string saved_question(std::string_view description);

// One saved text per add: the store's report, then the description.
std::string closing_text(const std::vector<std::string>& saved);

// ---- The list -----------------------------------------------------------------

struct Row {
    MinuteStamp time = 0;
    int64_t mg_dl = 0;
    bool typed = false;  // a typed finger stick, which the store can change
    friend bool operator==(const Row&, const Row&) = default;
};

inline constexpr std::string_view no_readings_text = "You have no finger-stick readings yet.";

// Every finger stick, whatever its serial, newest first.
std::vector<Row> list_rows(const ReadingsStore& store);

// The list's texts, one per row (the no-readings text for none).
std::vector<std::string> row_texts(const std::vector<Row>& rows);

// The first row with exactly that time and value, else row 0.
size_t row_to_select(const std::vector<Row>& rows, std::optional<Editing> wanted);

// Edit and Remove work only on a typed row.
bool can_change(const std::vector<Row>& rows, std::optional<size_t> selected);

// None without changes: the focus goes back as after any window.
std::optional<std::string> list_closing_text(const std::vector<std::string>& changes);

}  // namespace tavelin::finger_stick_form
