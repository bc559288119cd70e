/*
 * Decides what Save, Cancel, Edit and Remove do on the finger-stick windows, using plain values
 * and touching neither a window nor the store. decide_save parses the time and the reading, builds
 * the minute stamp and the description, and picks add, change, nothing_changed or refuse. The
 * window asks any question the decision carries before acting on it. cancel_asks compares the
 * snapshot taken when the form was filled. list_rows, row_texts, row_to_select and can_change keep
 * the list and its selection in step.
 */
#include "bin/tavelin-window/logic/finger_stick_form.h"

#include "bin/tavelin-window/logic/saved_texts.h"
#include "data/finger_sticks.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"

namespace tavelin::finger_stick_form {

namespace {

Decision refuse(std::string message, Field field) {
    Decision out;
    out.message = std::move(message);
    out.field = field;
    return out;
}

}  // namespace

bool typed_in_mmol(const Form& form) {
    // Both radios checked, or neither, counts as mg/dL.
    return form.mmol_checked && !form.mg_dl_checked;
}

std::string value_text(int64_t mg_dl, bool mmol) {
    return mmol ? units::format_mmol(mg_dl) : std::to_string(mg_dl);
}

Decision decide_save(const Form& form, const Filled& filled, bool display_mmol) {
    timeutil::TypedTimeResult typed_time = timeutil::parse_typed_time(form.time_text);
    if (!typed_time.time) {
        return refuse(
            text::format("The time can't be used: {}. Nothing was saved.", typed_time.message),
            Field::time);
    }
    Decision out;
    out.typed_mmol = typed_in_mmol(form);
    // The day number times the minutes in a day, plus the typed clock time. Day 2 at 07:30 gives 2
    // * 1440 + 450 = 3330.
    out.time =
        form.day * timeutil::minutes_per_day + typed_time.time->hour * 60 + typed_time.time->minute;
    // A stored value its one-decimal text would not give back (134 mg/dL
    // shows as "7.4", read back as 133) stays as it is unless retyped.
    bool unchanged_value =
        filled.editing && form.reading_text == filled.value_text && out.typed_mmol == filled.mmol;
    // other_unit and typed_text stay unset for an unchanged value, so the description then names
    // only the saved reading.
    bool other_unit = false;
    std::string typed_text;
    if (unchanged_value) {
        out.mg_dl = filled.editing->mg_dl;
    } else {
        finger_sticks::MeterReading reading =
            finger_sticks::parse_meter_reading(form.reading_text, out.typed_mmol);
        if (!reading.mg_dl) {
            return refuse(text::format("{} Nothing was saved.", reading.message), Field::reading);
        }
        out.mg_dl = *reading.mg_dl;
        // An mmol/L value is echoed as typed, trimmed, while mg/dL shows the parsed number. So "
        // 7.4 " becomes "7.4 mmol/L".
        typed_text = out.typed_mmol ? text::format("{} mmol/L", unicode::trim(form.reading_text))
                                    : text::format("{} mg/dL", out.mg_dl);
        other_unit = out.typed_mmol != display_mmol;
        // When the value was typed in the unit that is not displayed, the question shows both the
        // typed text and the value in the display unit.
        std::string shown = other_unit ? text::format("{}, which is {},", typed_text,
                                                      units::format_glucose_with_unit(out.mg_dl))
                                       : typed_text;
        out.question = finger_sticks::plausibility_question(out.mg_dl, shown);
    }
    // The description always comes from the stored minute and mg/dL value, so a retyped value is
    // described as it will be saved.
    out.description = finger_sticks::reading_text(out.time, out.mg_dl);
    if (other_unit) out.description = text::format("{}, saved as {}", typed_text, out.description);
    if (!filled.editing) {
        out.action = Action::add;
    } else if (out.time == filled.editing->time && out.mg_dl == filled.editing->mg_dl) {
        out.action = Action::nothing_changed;
        out.message = "Nothing was changed, so nothing was saved.";
        out.field = Field::reading;
    } else {
        out.action = Action::change;
    }
    return out;
}

std::string snapshot(const Form& form) {
    // Only mmol checked gives 1, as in typed_in_mmol; mg/dL checked gives 0 even when both are
    // checked.
    int unit = form.mg_dl_checked ? 0 : form.mmol_checked ? 1 : 0;
    return text::format("{}|{}|{}|{}", form.day, unicode::trim(form.time_text),
                        unicode::trim(form.reading_text), unit);
}

bool cancel_asks(const Form& form, const Filled& filled, std::string_view filled_snapshot) {
    // Editing compares the whole snapshot, so a changed date, time, reading or unit asks. Adding
    // asks only for a non-blank reading, so a changed time alone closes without a question.
    if (filled.editing) return snapshot(form) != filled_snapshot;
    return !unicode::is_blank(form.reading_text);
}

std::string_view cancel_question(const Filled& filled) {
    return filled.editing ? "Close without saving your changes to this reading?"
                          : "Close without saving this reading? What you typed will be lost.";
}

std::string changed_sentence(const Editing& old, std::string_view new_description) {
    return text::format("Changed the finger-stick reading of {} to {}.",
                        finger_sticks::reading_text(old.time, old.mg_dl), new_description);
}

std::string remove_question(const Editing& reading) {
    return text::format("Remove the finger-stick reading of {}?",
                        finger_sticks::reading_text(reading.time, reading.mg_dl));
}

std::string removed_sentence(const Editing& reading) {
    return text::format("Removed the finger-stick reading of {}.",
                        finger_sticks::reading_text(reading.time, reading.mg_dl));
}

std::string saved_question(std::string_view description) {
    return text::format(
        "Saved your finger-stick reading: {}.\n\nWould you like to add another reading?",
        description);
}

std::string closing_text(const std::vector<std::string>& saved) {
    // The three texts cover no saves, one save and several saves; saved_texts::closing_text picks
    // and fills them from `saved`.
    return saved_texts::closing_text(saved, {"Add finger-stick reading closed. Nothing was saved.",
                                             "Saved your finger-stick reading: {}.",
                                             "Saved {} finger-stick readings, the last one {}."});
}

std::vector<Row> list_rows(const ReadingsStore& store) {
    std::vector<Row> rows;
    for (const store::FingerStick& stick : store::finger_sticks_newest_first(store)) {
        // typed is asked of the store for each stick by time and glucose, so two sticks with the
        // same time and value get the same answer.
        rows.push_back(
            {stick.time, stick.glucose, store::has_finger_stick(store, stick.time, stick.glucose)});
    }
    return rows;
}

std::vector<std::string> row_texts(const std::vector<Row>& rows) {
    std::vector<std::string> texts;
    for (const Row& row : rows) texts.push_back(finger_sticks::reading_text(row.time, row.mg_dl));
    // An empty list still gets one line of text. can_change checks the selection against
    // rows.size(), so that line can never be edited or removed.
    if (texts.empty()) texts.emplace_back(no_readings_text);
    return texts;
}

size_t row_to_select(const std::vector<Row>& rows, std::optional<Editing> wanted) {
    // Matches on time and value only. With nothing wanted, or no match, row 0 is chosen.
    if (!wanted) return 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].time == wanted->time && rows[i].mg_dl == wanted->mg_dl) return i;
    }
    return 0;
}

bool can_change(const std::vector<Row>& rows, std::optional<size_t> selected) {
    return selected && *selected < rows.size() && rows[*selected].typed;
}

std::optional<std::string> list_closing_text(const std::vector<std::string>& changes) {
    // None when nothing changed. Otherwise the changes follow a heading line, one per line, in the
    // order they were made.
    if (changes.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& change : changes) {
        if (!joined.empty()) joined += '\n';
        joined += change;
    }
    return "Finger-stick readings closed.\n" + joined;
}

}  // namespace tavelin::finger_stick_form
