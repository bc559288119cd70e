/*
 * Carries out a plan made by Read file and returns the text to show and whether saved data
 * changed. run_import flattens a Group into its parts, runs each in order and joins their texts,
 * counting the result as changed if any part changed; a single plan runs as one part. Each part
 * kind holds its target and checks it again before writing. Readings, appends and lookup merges
 * back up their target through backup_before_import, and most parts record the import time when
 * they succeed. status_text builds the window's opening summary from the last import time and the
 * newest saved reading.
 */
#include "import/run_import.h"

#include <limits>
#include <unordered_set>

#include "data/backups.h"
#include "data/log_file.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "import/read_file.h"
#include "online/food_lookup.h"
#include "reports/insights.h"
#include "reports/report.h"
#include "reports/sensor.h"

namespace tavelin::import {

namespace {

// Added only when a backup was actually made, so the user is never sent to look for one that does
// not exist.
constexpr std::string_view backup_kept =
    " Your backup from before this import is in the Backups folder.";

ImportOutcome run_add_readings(const AddReadings& plan) {
    // What is new, and the backup before adding it, are decided from the
    // file as held: two copies importing the same file at once add each
    // reading once, and only the copy that added them says so.
    std::string lines;
    ReadingSet fresh;
    BackupStep backup;
    // append_picked_readings calls this with the store as it is currently held, and returning
    // false adds nothing. The new readings are worked out again here, and the backup is made only
    // when something is new, so importing nothing leaves no backup. fresh and backup are captured
    // for the checks that follow.
    auto pick = [&](const ReadingsStore& held, ReadingSet& picked) {
        fresh = keys_not_in(plan.readings, held.to_set());
        if (fresh.empty()) return false;
        backup = backup_before_import(lines, store::readings_path(), "readings", "csv", "data");
        if (backup.stop) return false;
        picked = fresh;
        return true;
    };
    const store::PickedAppend appended = store::append_picked_readings(pick);
    // A message ends the import with nothing reported as changed. An unreadable store gives only
    // its message; otherwise any backup lines come first.
    if (appended.message) {
        if (appended.unreadable) return {*appended.message + " Nothing was imported.\n", false};
        // Only an import that made a backup can point the user to it.
        return {lines + *appended.message + std::string(backup.made ? backup_kept : "") + "\n",
                false};
    }
    // Empty when pick found nothing new in the held store, which includes readings another copy
    // added meanwhile.
    if (fresh.empty()) {
        return {"All of these readings are already in your data. Nothing was added.\n", false};
    }
    // pick stopped because the backup failed, and lines already holds the reason.
    if (backup.stop) return {lines, false};
    record_last_import(lines);

    std::string text = text::format(
        "Imported {}.\n", report::count_noun(appended.appended, "new reading", "new readings"));
    text += lines;
    // Reloaded so that the summary shows the file after the append. A failed reload still reports
    // changed, because the readings were added.
    store::LoadResult reloaded = store::load_readings(store::readings_path());
    if (!reloaded.store) return {text + reloaded.message + "\n", true};
    const ReadingsStore& store = *reloaded.store;

    const std::vector<MinuteStamp> all = store::all_times(store);
    if (!all.empty()) {
        text += text::format("Your data now runs from {} to {}.\n",
                             timeutil::format_date_time(all.front()),
                             timeutil::format_date_time(all.back()));
    }
    const std::vector<MinuteStamp> sensor_times = store::sensor_times(store);
    TimeSet new_times;
    // Only the readings this import added count as new for the gap report.
    for (MinuteStamp time : reading_times(fresh)) new_times.insert(time);
    gap_report(text, sensor_times, new_times);

    settings::LoadResult settings = settings::load();
    if (settings.unreadable) {
        // Saving now would write over settings the user still has.
        push_message_line(settings.unreadable, text);
    } else {
        // check_first_reading works on a copy. Settings are saved only when sensor_ready changed,
        // and both the original and the changed settings are passed to save_changes.
        Settings checked = settings.settings;
        std::optional<std::string> sentence = sensor::check_first_reading(checked, sensor_times);
        if (checked.sensor_ready != settings.settings.sensor_ready) {
            settings::SaveOutcome saved = settings::save_changes(settings.settings, checked);
            if (saved.message) {
                push_message_line(saved.message, text);
            } else if (saved.written->sensor_start == checked.sensor_start) {
                // Unless another copy saved a new sensor meanwhile.
                push_message_line(sentence, text);
            }
        }
    }

    text += "\n";
    // The insights get both the reloaded store and just the readings this import added.
    text += insights::since_last_import(store, fresh);
    return {std::move(text), true};
}

ImportOutcome run_copy_food_log(const CopyFoodLog& plan) {
    constexpr std::string_view appeared =
        "A food log appeared in this program's data folder since the file was read. Nothing was "
        "copied. Press Read file again to see what would be added.\n";
    const std::filesystem::path target = log::log_path();
    // Held from the look for a log through the count of its entries: an
    // entry saved in another copy meanwhile waits, then follows the copy.
    files::AppendHold hold;
    // The hold is taken before the check for an existing log, so the check and the copy see the
    // same state.
    if (std::optional<platform::OsError> failed = hold.take(target)) {
        return {
            files::sentence_for(*failed, target, files::Use::change,
                                "Your food log could not be copied ({}). Nothing was changed.") +
                "\n",
            false};
    }
    // No metadata error means a log already exists, so one appeared after Read file planned a
    // copy, and nothing is copied.
    if (!files::metadata_error(target)) return {std::string(appeared), false};

    // Written beside the log, flushed and renamed into place, so that a
    // crash leaves no log or the whole copy; the rename replaces nothing, so
    // a log made outside the program meanwhile is kept. What a crash left
    // beside it has a name no data file has, and is never read as the log.
    std::optional<platform::OsError> failed = files::copy_to_free_name(
        platform::path_from_utf8(plan.path), target, files::held_file_leftovers(hold));
    if (failed) {
        // If the copy failed and a log is now present, that is reported as a log that appeared,
        // not as the copy error.
        if (!files::metadata_error(target)) return {std::string(appeared), false};
        return {text::format("Your food log could not be copied ({}). Nothing was changed.\n",
                             failed->text),
                false};
    }
    std::string text =
        "Copied your food log into this program's data folder as log.txt. Your original file was "
        "not changed.\nFrom now on, edit the copy in the data folder.\n";
    record_last_import(text);
    // The count of entries seen is set to zero after a copy. An append instead sets it to the
    // entry count the log had before the new entries.
    log::note_entries_seen(0);
    return {std::move(text), true};
}

// Held from the check that the log is as Read file saw it through the
// append and the count of entries seen: a backup put back or another copy's
// append meanwhile waits, and the check sees what it left. None when the
// entries were added.
std::optional<ImportOutcome> append_log_entries_in_hold(const AppendFoodLog& plan,
                                                        std::string& lines) {
    const std::filesystem::path target = log::log_path();
    files::AppendHold hold;
    if (std::optional<platform::OsError> failed = hold.take(target)) {
        return ImportOutcome{files::sentence_for(*failed, target, files::Use::change,
                                                 "Adding to your food log failed ({}).") +
                                 "\n",
                             false};
    }
    // The log must match the snapshot Read file took: either the same text, or missing with an
    // empty snapshot. Any other read error counts as changed.
    std::string current;
    std::optional<platform::OsError> read = files::read_whole(target, current);
    const bool unchanged =
        read ? read->not_found() && plan.snapshot.empty() : current == plan.snapshot;
    if (!unchanged) {
        return ImportOutcome{
            "Your food log in this program's data folder changed since the file was read. "
            "Nothing was added. Press Read file again to see what would be added now.\n",
            false};
    }

    const BackupStep backup = backup_before_import(lines, target, "log", "txt", "food log");
    if (backup.stop) return ImportOutcome{lines, false};

    // entries_to_append gets the current log text, or none when the log could not be read.
    const std::optional<std::string_view> log =
        read ? std::nullopt : std::optional<std::string_view>(current);
    if (std::optional<platform::OsError> failed =
            hold.append(log::entries_to_append(log, plan.entries))) {
        return ImportOutcome{lines +
                                 files::sentence_for(*failed, target, files::Use::change,
                                                     "Adding to your food log failed ({}).") +
                                 std::string(backup.made ? backup_kept : "") + "\n",
                             false};
    }
    // current still holds the text from before the append, so the count covers only the entries
    // that were there before.
    log::note_entries_seen(log::count_entries_in(current));
    return std::nullopt;
}

ImportOutcome run_append_food_log(const AppendFoodLog& plan) {
    // Collects the backup report. On success it follows the headline; on refusal it is already
    // inside the returned outcome.
    std::string lines;
    if (std::optional<ImportOutcome> refused = append_log_entries_in_hold(plan, lines)) {
        return *refused;
    }

    std::string text = text::format(
        "Added {} to the end of your food log. Nothing already in your food log was changed. Your "
        "original file was not changed.\n",
        report::count_noun(plan.entries.size(), "entry", "entries"));
    text += lines;
    record_last_import(text);
    return {std::move(text), true};
}

ImportOutcome run_merge_food_lookups(const MergeFoodLookups& plan) {
    const std::filesystem::path target = food_lookup::lookups_path();
    // Held from the read the merge is made from through the backup and the
    // save: a lookup another copy saves meanwhile waits, then lands in the
    // merged file. Without a data folder there is nothing to hold, and the
    // save says why it failed.
    files::RewriteHold hold;
    // A not-found error is let through: the merge goes on from whatever load_lookups returns, and
    // save_lookups reports why it failed.
    if (std::optional<platform::OsError> failed = hold.take(target);
        failed && !failed->not_found()) {
        return {files::sentence_for(*failed, target, files::Use::change,
                                    "This lookup could not be saved for use without internet "
                                    "({}).") +
                    "\n",
                false};
    }
    food_lookup::MergedLookups merged =
        food_lookup::merge_lookups(food_lookup::load_lookups(target), *plan.lookups);
    // Nothing new of either kind ends the part before any backup is made.
    if (merged.searches == 0 && merged.details == 0) {
        return {"All of the other copy's saved food lookups are already here. Nothing was added.\n",
                false};
    }
    std::string lines;
    const BackupStep backup =
        backup_before_import(lines, target, "food lookups", "json", "saved food lookups");
    if (backup.stop) return {lines, false};
    if (std::optional<std::string> failed = food_lookup::save_lookups(hold, merged.lookups)) {
        return {lines + *failed + "\n", false};
    }
    std::string text = text::format(
        "Added {} and {} to your saved food lookups.\n",
        report::count_noun(merged.searches, "search", "searches"),
        report::count_noun(merged.details, "More details lookup", "More details lookups"));
    return {text + lines, true};
}

// Dispatches on the part's kind. Every kind not named earlier falls through to
// run_merge_food_lookups.
ImportOutcome run_part(const PlanPart& part) {
    return std::visit(
        [](const auto& plan) -> ImportOutcome {
            using Kind = std::decay_t<decltype(plan)>;
            if constexpr (std::is_same_v<Kind, AddReadings>)
                return run_add_readings(plan);
            else if constexpr (std::is_same_v<Kind, CopyFoodLog>)
                return run_copy_food_log(plan);
            else if constexpr (std::is_same_v<Kind, AppendFoodLog>)
                return run_append_food_log(plan);
            else
                return run_merge_food_lookups(plan);
        },
        part);
}

}  // namespace

// Three outcomes. If backups are off or no file exists yet, a note is added and the import goes on
// without a backup. If the backup fails, the reason is added and the import stops. If a backup is
// made, its report lines are added.
BackupStep backup_before_import(std::string& report, const std::filesystem::path& file,
                                std::string_view stem, std::string_view extension,
                                std::string_view label) {
    if (!settings::load().settings.backups) {
        report += "Backups are turned off in Settings, so no backup was made.\n";
        return {};
    }
    store::BackupOutcome outcome = store::backup_file(file, stem, extension, backup_stamp());
    if (!outcome.result) {
        report += text::format("{} To keep your {} safe, nothing was imported.\n", outcome.message,
                               label);
        return {true, false};
    }
    if (!outcome.result->copy) {
        report += text::format("There was no saved {} yet, so no backup was needed.\n", label);
        return {};
    }
    report += backups::report_lines(*outcome.result, label);
    return {false, true};
}

// A failure to save the time is reported, but it neither undoes nor fails the import.
void record_last_import(std::string& report) {
    if (std::optional<std::string> failed = settings::save_last_import(timeutil::now().stamp)) {
        report += *failed + " The import itself worked.\n";
    }
}

void push_message_line(const std::optional<std::string>& message, std::string& report) {
    if (message) report += *message + "\n";
}

// Parts run in order, and each one runs even when an earlier one failed. The outcomes keep the
// plan's order.
std::vector<ImportOutcome> run_sub_plans(std::vector<PlanPart> plans) {
    std::vector<ImportOutcome> outcomes;
    outcomes.reserve(plans.size());
    for (const PlanPart& part : plans) outcomes.push_back(run_part(part));
    return outcomes;
}

// Keeps each reading in `readings` that `other` lacks, so an empty `other` returns all of them.
ReadingSet keys_not_in(const ReadingSet& readings, const ReadingSet& other) {
    ReadingSet missing;
    for (const Reading& reading : readings) {
        if (!other.contains(reading)) missing.insert(missing.end(), reading);
    }
    return missing;
}

ImportOutcome run_import(ImportPlan plan) {
    if (auto* group = std::get_if<Group>(&plan)) {
        ImportOutcome outcome;
        bool first = true;
        for (ImportOutcome& part : run_sub_plans(std::move(group->parts))) {
            // One newline goes between parts. Since the part texts end with a newline, this leaves
            // a blank line between them.
            if (!first) outcome.text += "\n";
            first = false;
            outcome.text += part.text;
            outcome.changed = outcome.changed || part.changed;
        }
        return outcome;
    }
    return std::visit(
        [](auto& single) -> ImportOutcome {
            using Kind = std::decay_t<decltype(single)>;
            // Groups are handled above, so this branch only exists because the lambda must cover
            // every alternative of the plan.
            if constexpr (std::is_same_v<Kind, Group>)
                return {};
            else
                return run_part(PlanPart(std::move(single)));
        },
        plan);
}

std::string status_text(MinuteStamp now) {
    std::string text;
    const std::optional<MinuteStamp> last = settings::load().settings.last_import;
    if (last) {
        // A stamp read from the settings can be anything: the difference saturates.
        int64_t minutes = 0;
        // A last stamp at or after now leaves zero minutes. When the subtraction overflows, which
        // the compiler builtin reports, the result is clamped to the largest int64.
        if (now > *last && __builtin_sub_overflow(now, *last, &minutes)) {
            minutes = std::numeric_limits<int64_t>::max();
        }
        text += text::format("Last import: {}, {}.\n", timeutil::format_date_time(*last),
                             report::ago_text(minutes));
    } else {
        text += "Nothing has been imported with this window yet.\n";
    }
    // If the store cannot be loaded, the newest-reading line is left out without any message.
    store::LoadResult loaded = store::load();
    if (loaded.store) {
        const std::vector<MinuteStamp> all = store::all_times(*loaded.store);
        if (all.empty()) {
            text += "You have no saved readings yet.\n";
        } else {
            text += text::format("Newest reading in your data: {}.\n",
                                 timeutil::format_date_time(all.back()));
        }
    }
    text +=
        "Press Browse to choose a file, then Read file to hear what is in it. Nothing is saved "
        "until you press Import.\n";
    return text;
}

}  // namespace tavelin::import
