/*
 * Turns a typed meter value into whole mg/dL, asks about values outside 20..750 mg/dL, and adds or
 * changes a typed finger-stick line in the readings store. Both add and change hand a callback to
 * the store, which runs it against the file as held. The callback refuses a duplicate, then backs
 * the file up, and the line is written only when both pass. An Outcome with a report means the
 * change went through; one without carries the sentence for the user.
 */
#include "data/finger_sticks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "data/backups.h"
#include "foundation/numbers.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "foundation/units.h"

namespace tavelin::finger_sticks {

namespace {

// Shared by both units: an mg/dL value under 1 and an mmol/L value that is not above zero get the
// same sentence.
constexpr std::string_view more_than_zero = "The reading must be more than 0.";

MeterReading refuse(std::string message) {
    return MeterReading{std::nullopt, std::move(message)};
}

Outcome failed(std::string message) {
    return Outcome{std::nullopt, std::move(message)};
}

}  // namespace

MeterReading parse_meter_reading(std::string_view typed, bool mmol) {
    const std::string_view text = unicode::trim(typed);
    if (text.empty()) {
        return refuse(text::format("Please type the reading from the meter, such as {}.",
                                   mmol ? "7.2" : "130"));
    }
    // mg/dL must be a whole number. A value that parses only as a decimal, such as "7.2", is
    // refused with a hint that the meter may be in mmol/L.
    if (!mmol) {
        if (auto whole = numbers::parse_i64(text)) {
            if (*whole < 1) return refuse(std::string(more_than_zero));
            return MeterReading{*whole, {}};
        }
        if (numbers::parse_double(text)) {
            return refuse(text::format(
                "mg/dL readings are whole numbers, such as 130, with no decimal point. If the "
                "meter shows {}, it may be in mmol/L: choose mmol/L instead.",
                text));
        }
        return refuse(text::format(
            "\"{}\" is not a number. Type the reading from the meter, such as 130.", text));
    }
    std::string pointed(text);
    // A comma is read as a decimal point, so "7,2" reads as 7.2.
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    std::optional<double> value = numbers::parse_double(pointed);
    if (!value) {
        return refuse(text::format(
            "\"{}\" is not a number. Type the reading from the meter, such as 7.2.", text));
    }
    // The negated comparison also refuses NaN, because NaN > 0 is false; the finite check refuses
    // infinities.
    if (!std::isfinite(*value) || !(*value > 0)) return refuse(std::string(more_than_zero));
    int64_t mg_dl = units::mmol_to_mg_dl(*value);
    // A tiny positive value can still convert to under 1 mg/dL, which would break the at-least-1
    // rule of MeterReading.
    if (mg_dl < 1) return refuse(text::format("{} mmol/L is too small to be a reading.", text));
    return MeterReading{mg_dl, {}};
}

std::optional<std::string> plausibility_question(int64_t mg_dl, std::string_view shown) {
    // Both limits are strict: exactly 750 or exactly 20 mg/dL passes without a question.
    if (mg_dl > very_high_above) {
        return text::format(
            "{} is very high, over {}. Please check it was typed correctly. Save it anyway?", shown,
            units::format_glucose_with_unit(very_high_above));
    }
    if (mg_dl < very_low_below) {
        return text::format(
            "{} is very low, under {}. Please check it was typed correctly. Save it anyway?", shown,
            units::format_glucose_with_unit(very_low_below));
    }
    return std::nullopt;
}

std::optional<std::string> duplicate_message(const ReadingsStore& store, MinuteStamp time,
                                             int64_t mg_dl) {
    if (!store::has_finger_stick(store, time, mg_dl)) return std::nullopt;
    return text::format("You already have a finger-stick reading of {}, so nothing was saved.",
                        reading_text(time, mg_dl));
}

Outcome backup_before_change() {
    // With backups off this returns an empty report rather than none. Callers treat a missing
    // report as a refusal, so none here would mean nothing is ever saved.
    if (!settings::load().settings.backups) return Outcome{std::string(), {}};
    store::BackupOutcome backup =
        store::backup_file(store::readings_path(), "readings", "csv", import::backup_stamp());
    // A failed backup stops the change: the result has no report, so add and change both give up.
    if (!backup.result) {
        return failed(
            text::format("{} To keep your readings safe, nothing was saved.", backup.message));
    }
    return Outcome{backups::report_lines(*backup.result, "readings"), {}};
}

Outcome add(MinuteStamp time, int64_t mg_dl) {
    // The duplicate check and the backup see the file as held, so that the
    // same reading added by another copy just before is refused. Until the
    // picker has run nothing was saved: an Outcome starts without a report.
    Outcome refusal_or_backup;
    auto pick = [&](const ReadingsStore& held, ReadingSet& picked) {
        if (auto duplicate = duplicate_message(held, time, mg_dl)) {
            refusal_or_backup = failed(*duplicate);
            return false;
        }
        refusal_or_backup = backup_before_change();
        // No report means the backup failed. refusal_or_backup already holds its message, and
        // returning false keeps the store from appending.
        if (!refusal_or_backup.report) return false;
        picked.insert(Reading{std::string(store::finger_stick_serial), time, mg_dl,
                              ReadingKind::finger_stick});
        return true;
    };
    store::PickedAppend appended = store::append_picked_readings(pick);
    if (appended.message) {
        // Unreadable and refused messages are shown as they are; any other store message gets
        // "Nothing was saved." added.
        if (appended.unreadable || appended.refused) return failed(*appended.message);
        return failed(text::format("{} Nothing was saved.", *appended.message));
    }
    // This is either the refusal the picker set (a duplicate or a failed backup) or the backup's
    // report when the reading was appended.
    return refusal_or_backup;
}

Outcome change(MinuteStamp old_time, int64_t old_mg_dl,
               std::optional<store::FingerStick> replacement) {
    // Only a replacement that differs in time or glucose is checked for duplicates. An unchanged
    // one would find its own line, and a removal adds nothing.
    const bool moved =
        replacement && (replacement->time != old_time || replacement->glucose != old_mg_dl);
    // The duplicate check and the backup see the file as held, so that a
    // reading another copy adds or changes to the same one just before is
    // refused.
    std::string backup_report;
    auto check = [&](const ReadingsStore& held) -> std::optional<std::string> {
        if (moved) {
            if (auto duplicate = duplicate_message(held, replacement->time, replacement->glucose)) {
                return duplicate;
            }
        }
        Outcome backup = backup_before_change();
        // The backup's failure message becomes the refusal, so replace_finger_stick_line writes
        // nothing.
        if (!backup.report) return std::move(backup.message);
        backup_report = std::move(*backup.report);
        return std::nullopt;
    };
    if (auto refused = store::replace_finger_stick_line(old_time, old_mg_dl, replacement, check)) {
        return failed(*refused);
    }
    // The report is whatever the check stored; it is empty when backups are off.
    return Outcome{std::move(backup_report), {}};
}

std::string reading_text(MinuteStamp time, int64_t mg_dl) {
    return text::format("{} at {} on {}", units::format_glucose_with_unit(mg_dl),
                        timeutil::format_time(time), timeutil::format_date(timeutil::day_of(time)));
}

}  // namespace tavelin::finger_sticks
