/*
 * Backs the Sensor days left form: a snapshot for spotting changes, a Save that checks the typed
 * time and writes the new sensor start to the settings file, the confirmation text, and the
 * sensor-change question. Times are MinuteStamp values counted from the day numbers of
 * days_from_civil. Save loads the settings, changes a copy and hands both to save_changes.
 * prepare_change_question marks a found change as asked through mark_asked before it returns the
 * question.
 */
#include "bin/tavelin-window/logic/sensor_form.h"

#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "reports/gaps.h"
#include "reports/sensor_kinds.h"

namespace tavelin::sensor_form {

namespace {

// The picked date as a day number, the same count that start times are built on.
int64_t day_number(const date_picker::DatePickerModel& date) {
    timeutil::CivilDate civil = date_picker::date_of(date);
    return timeutil::days_from_civil(civil.year, civil.month, civil.day);
}

// The confirmation's last sentence: when the sensor was ready if that is known, otherwise the
// warm-up note.
std::string last_part(const Settings& settings) {
    if (settings.sensor_ready) {
        return text::format("Its first reading was on {}, so its days count from then.",
                            timeutil::date_time_text(*settings.sensor_ready));
    }
    return text::format(
        "This adds the {} warm-up. After your next import, it is checked against the sensor's "
        "first reading.",
        sensor::timing(settings.sensor).warm_up_adjective);
}

}  // namespace

std::string snapshot(const Form& form) {
    // For example, day 20000 and " 7:30 " give "20000|7:30".
    return text::format("{}|{}", day_number(form.date), unicode::trim(form.time_text));
}

SaveOutcome save(const Form& form, MinuteStamp now) {
    timeutil::TypedTimeResult typed = timeutil::parse_typed_time(form.time_text);
    if (!typed.time) {
        return SaveOutcome{
            false, text::format("The time can't be used: {}. Nothing was saved.", typed.message),
            Focus::time_box};
    }
    // For example, 7:30 on day d gives d * minutes_per_day + 450.
    const MinuteStamp start = day_number(form.date) * timeutil::minutes_per_day +
                              typed.time->hour * 60 + typed.time->minute;
    // A start up to 5 minutes ahead of now is taken; 6 minutes ahead is refused and the focus goes
    // to the month list.
    if (start > now + future_allowance) {
        return SaveOutcome{false, std::string(future_message), Focus::month_list};
    }
    // A file that is there but unreadable is refused by the save, which
    // never puts these defaults over it.
    settings::LoadResult loaded = settings::load();
    // A copy is changed, so that loaded.settings stays as the base that save_changes compares
    // against.
    Settings settings = loaded.settings;
    sensor::set_start(settings, start);
    store::LoadResult readings = store::load();
    // The first-reading check runs only when the readings store loads; its return value is
    // discarded.
    if (readings.store) {
        std::vector<MinuteStamp> times = store::sensor_times(*readings.store);
        (void)sensor::check_first_reading(settings, times);
    }
    settings::SaveOutcome saved = settings::save_changes(loaded.settings, settings);
    // A message from the writer means nothing was saved, and that message is shown.
    if (saved.message) return SaveOutcome{false, *saved.message, Focus::unchanged};
    return SaveOutcome{true, confirmation(*saved.written, now), Focus::unchanged};
}

std::string confirmation(const Settings& settings, MinuteStamp now) {
    // Without a start, now is used; without an end, the start is used. Either way end > now fails
    // and the past-tense text follows.
    const MinuteStamp start = settings.sensor_start.value_or(now);
    const MinuteStamp end = sensor::end_time(settings).value_or(start);
    if (end > now) {
        return text::format("Saved: your sensor was put on {}. It ends on {}: {} from now. {}",
                            timeutil::date_time_text(start), timeutil::date_time_text(end),
                            sensor::duration_words(end - now), last_part(settings));
    }
    return text::format(
        "Saved: your sensor was put on {}. With a sensor length of {} days, it ended on {}. {}",
        timeutil::date_time_text(start), sensor::timing(settings.sensor).days_named,
        timeutil::date_time_text(end), last_part(settings));
}

std::optional<sensor::NewSensorQuestion> prepare_change_question(const ReadingsStore& readings,
                                                                 MinuteStamp now) {
    settings::LoadResult loaded = settings::load();
    // Settings that can't be read stop the detection, so nothing is marked as asked.
    if (loaded.unreadable) return std::nullopt;
    std::vector<gaps::SensorMention> mentions = gaps::food_log_sensor_mentions();
    std::vector<MinuteStamp> times = store::sensor_times(readings);
    std::optional<sensor::SensorChange> change =
        sensor::detect_new_sensor(loaded.settings, times, mentions, now);
    if (!change) return std::nullopt;
    sensor::NewSensorQuestion question = sensor::new_sensor_question(*change, loaded.settings, now);
    // A failed save only means the question may come again.
    (void)settings::change_one([&](Settings& settings) { mark_asked(settings, *change); });
    return question;
}

// should_have_ended sets the end flag, and readings_after_end sets both flags. A gap stores its
// end, so that only a gap with a different end asks again.
void mark_asked(Settings& settings, const sensor::SensorChange& change) {
    switch (change.kind) {
        case sensor::ChangeKind::should_have_ended:
            settings.sensor_end_asked = true;
            break;
        case sensor::ChangeKind::readings_after_end:
            settings.sensor_end_asked = true;
            settings.sensor_readings_asked = true;
            break;
        case sensor::ChangeKind::gap:
            settings.sensor_gap_asked = change.end;
            break;
    }
}

}  // namespace tavelin::sensor_form
