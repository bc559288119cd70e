/*
 * Turns the Doctor report form's control values into report options and carries out saving.
 * read_report_options is the first step of both summary_text and save_report, and returns either
 * the options or the one sentence that stops the action. save_report then loads the store, asks
 * the shell for a file name, derives the page and spreadsheet paths, and confirms any replacement.
 * It writes the page before the spreadsheet, then saves or clears the remembered person. Its
 * SaveOutcome tells the window what to show, whether the finished box follows, and which page
 * offer_to_open may offer.
 */
#include "bin/tavelin-window/logic/doctor_report_form.h"

#include <utility>
#include <vector>

#include "bin/tavelin-window/logic/messages.h"
#include "data/log_file.h"
#include "data/store.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "foundation/text_format.h"
#include "foundation/unicode.h"
#include "platform/platform.h"

namespace tavelin::doctor_form {

namespace {

constexpr std::string_view nothing_saved = "Nothing was saved.";

// `ending` in lower case.
bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
    // Compares only the last ending.size() bytes, ignoring the case of ASCII letters, so
    // "Report.HTML" ends with ".html". A text shorter than the ending is false before substr is
    // reached.
    return text.size() >= ending.size() &&
           unicode::equals_ascii_ignoring_case(text.substr(text.size() - ending.size()), ending);
}

std::string file_name_of(std::string_view path) {
    // Splits at the last backslash or slash, so either separator works: "C:\a\b.csv" gives
    // "b.csv". A name with neither separator comes back whole.
    size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool exists(const std::string& path) {
    // Any error reading the file's metadata counts as the file not existing.
    return !files::metadata_error(platform::path_from_utf8(path));
}

std::optional<platform::OsError> write_report_file(const std::string& path,
                                                   std::string_view bytes) {
    // Gives back the OsError on failure and none on success; callers treat any error as that file
    // not being written.
    return files::replace_via_new(platform::path_from_utf8(path), bytes);
}

// A window's own yes/no question, No the default; not logged.
bool ask_not_logged(shell::WindowHandle owner, std::string_view question) {
    // default_button2 makes No the default, so pressing Enter alone never confirms a replacement
    // or opens the report.
    return shell::services().message_box(owner, question, messages::question_caption(),
                                         shell::box::yes_no | shell::box::icon_question |
                                             shell::box::default_button2) == shell::answer::yes;
}

// Fills `sentence` and returns none only when the user's own dates run backwards. Dates::none,
// last_7 and any value the switch does not list all reach the 7-day range at the end.
std::optional<doctor::DayRange> days_of(const ReportForm& form, MinuteStamp now,
                                        std::string& sentence) {
    switch (form.dates) {
        case Dates::last_14:
            return doctor::days_through(14, now);
        case Dates::last_30:
            return doctor::days_through(30, now);
        case Dates::own: {
            auto range = date_picker::read_date_range(form.from, form.to);
            if (auto* failed = std::get_if<std::string>(&range)) {
                sentence = std::move(*failed);
                return std::nullopt;
            }
            auto& days = std::get<date_picker::DayRange>(range);
            return doctor::DayRange{days.first, days.last};
        }
        case Dates::none:
        case Dates::last_7:
            break;
    }
    return doctor::days_through(7, now);
}

// finished_box is true unless a caller passes false; the cancel paths pass false, so no finished
// box follows a cancellation.
SaveOutcome stopped(std::string text, bool finished_box = true) {
    SaveOutcome outcome;
    outcome.text = std::move(text);
    outcome.finished_box = finished_box;
    return outcome;
}

}  // namespace

MealControls meal_controls(bool meals, bool all_entries, bool only_word) {
    // The word box needs Meals ticked, All entries off and Only word on. For example, meals true,
    // all_entries false and only_word true enables both the radios and the word box.
    return {.radios = meals, .word = meals && !all_entries && only_word};
}

OptionsOrSentence read_report_options(const ReportForm& form, MinuteStamp now,
                                      QuestionCallback& questions) {
    doctor::DoctorReportOptions options;
    std::string sentence;
    std::optional<doctor::DayRange> days = days_of(form, now, sentence);
    if (!days) return sentence;
    options.first_day = days->first;
    options.last_day = days->last;
    // Only the Meals section reads the food log, so with Meals unticked the log is not read and
    // none of its questions are asked.
    if (form.include[meals_switch]) {
        if (!form.all_entries && form.only_word) {
            // The word is trimmed first, so a word of only spaces counts as blank.
            std::string_view word = unicode::trim(form.word);
            if (word.empty()) return std::string(blank_word_sentence);
            options.word = std::string(word);
        }
        report::ReadFoodLogResult read = report::read_food_log(questions);
        if (!read.log) {
            return text::format(
                "{} To make the report without it, untick Meals and medication section.",
                read.message);
        }
        options.entries = std::move(read.log->entries);
        // unread_count is the number of problems the parse reported, passed on so the report can
        // mention them.
        options.unread_count = read.log->parsed.problems.size();
    }
    options.name = form.name;
    options.birth_date = form.birth;
    options.note = form.note;
    const auto& on = form.include;
    // Indexes 0..6 follow the Include check boxes in the window's order. Indexes 7 and 8 have
    // named constants.
    options.average = on[0];
    options.gmi = on[1];
    options.time_in_range = on[2];
    options.variability = on[3];
    options.lows = on[4];
    options.highest_lowest = on[5];
    options.data_amount = on[6];
    options.how_taken = on[how_taken_switch];
    options.meals = on[meals_switch];
    return options;
}

std::string summary_text(const ReportForm& form, MinuteStamp now, QuestionCallback& questions) {
    // The options are read before the store is loaded, so a form problem is shown without loading
    // the store.
    OptionsOrSentence read = read_report_options(form, now, questions);
    if (auto* sentence = std::get_if<std::string>(&read)) return std::move(*sentence);
    store::LoadResult loaded = store::load();
    if (!loaded.store) return loaded.message;
    return doctor::preview_text(*loaded.store, std::get<doctor::DoctorReportOptions>(read),
                                settings::load().settings.sensor);
}

ReportPaths report_paths(std::string_view chosen) {
    ReportPaths paths;
    paths.page = std::string(chosen);
    std::string_view base = chosen;
    // ".html" is tested before ".htm". "report.HTM" loses 4 characters, so the page stays
    // "report.HTM" and the spreadsheet is "report.csv". "report" becomes the page "report.html",
    // with extended set, and the spreadsheet "report.csv".
    if (ends_with_ignoring_case(chosen, ".html")) {
        base.remove_suffix(5);
    } else if (ends_with_ignoring_case(chosen, ".htm")) {
        base.remove_suffix(4);
    } else {
        paths.page += ".html";
        paths.extended = true;
    }
    paths.spreadsheet = std::string(base) + ".csv";
    paths.spreadsheet_name = file_name_of(paths.spreadsheet);
    return paths;
}

SaveOutcome save_report(const ReportForm& form, MinuteStamp now, QuestionCallback& questions,
                        shell::WindowHandle owner) {
    OptionsOrSentence read = read_report_options(form, now, questions);
    if (auto* sentence = std::get_if<std::string>(&read)) {
        return stopped(text::format("{} {}", *sentence, nothing_saved));
    }
    const auto& options = std::get<doctor::DoctorReportOptions>(read);
    store::LoadResult loaded = store::load();
    if (!loaded.store) return stopped(text::format("{} {}", loaded.message, nothing_saved));
    const ReadingsStore& store = *loaded.store;
    // Readings are counted before the dialog opens, so a range with none stops without asking for
    // a file name. The count is used again in the final sentence.
    size_t reading_count = doctor::readings_in_dates(store, options).size();
    if (reading_count == 0) {
        return stopped(
            "There are no readings in these dates, so no report was saved. Choose other dates, "
            "or import a newer file.");
    }

    std::optional<std::string> chosen = shell::services().choose_save_file(
        owner, dialog_title, doctor::report_file_name(options.first_day, options.last_day),
        {{"Web page (*.html)", "*.html"}});
    // An empty name counts as cancelling, just like closing the dialog.
    if (!chosen || chosen->empty())
        return stopped("Saving was cancelled. Nothing was saved.", false);
    ReportPaths paths = report_paths(*chosen);

    // The dialog asked about replacing the name it returned, not about the
    // one made from it.
    bool page_existed = exists(paths.page);
    // Only an extended name needs its own question. Otherwise the dialog has already asked about
    // this exact page.
    if (paths.extended && page_existed &&
        !ask_not_logged(owner, text::format("A web page named {} already exists in that folder. "
                                            "Replace it?",
                                            file_name_of(paths.page)))) {
        return stopped("Saving was cancelled. Nothing was saved.", false);
    }
    bool spreadsheet_existed = exists(paths.spreadsheet);
    // The spreadsheet is asked about only when the page did not exist. When the page existed,
    // replacing it was already confirmed, and its spreadsheet is replaced along with it without a
    // second question.
    if (spreadsheet_existed && !page_existed &&
        !ask_not_logged(owner, text::format("A spreadsheet file named {} already exists in that "
                                            "folder. Replace it?",
                                            paths.spreadsheet_name))) {
        return stopped("Nothing was saved, and the spreadsheet file was left as it was.", false);
    }

    // The page is built with the spreadsheet's file name alone, not its full path.
    std::string page = doctor::report_html(store, options, now, paths.spreadsheet_name);
    if (auto error = write_report_file(paths.page, page)) {
        return stopped(
            text::format("The report could not be saved ({}). {}", error->text, nothing_saved));
    }
    std::string sheet = doctor::spreadsheet_text(
        doctor::readings_with_kind_in_dates(store, options), options.how_taken);
    // A failure here comes after the page was written. page_written is set so the window knows,
    // but page stays none, so no offer to open follows.
    if (auto error = write_report_file(paths.spreadsheet, sheet)) {
        SaveOutcome outcome = stopped(text::format(
            "The report was saved as {}, but the spreadsheet file could not be saved ({}).",
            paths.page, error->text));
        outcome.page_written = true;
        return outcome;
    }

    SaveOutcome outcome;
    outcome.page_written = true;
    outcome.text =
        text::format("Saved the report as {}.\nSaved the spreadsheet file of {} as {}.", paths.page,
                     text::count_text(reading_count, "reading", "readings"), paths.spreadsheet);
    // spreadsheet_existed was read before writing, so this says whether an older file was
    // overwritten.
    if (spreadsheet_existed) outcome.text += " It replaced an older file with the same name.";
    // With both boxes empty there is nothing to fill in next time, so
    // neither line would be true.
    const bool typed = !unicode::trim(form.name).empty() || !unicode::trim(form.birth).empty();
    // save_report_person runs on every completed save, with Remember as it stands. Its error
    // message takes the place of either sentence below.
    if (auto failed = settings::save_report_person(form.remember, form.name, form.birth)) {
        outcome.text += "\n" + *failed;
    } else if (typed && form.remember) {
        outcome.text +=
            "\nYour name and date of birth will be filled in for you next time, on this "
            "computer only.";
    } else if (typed) {
        outcome.text +=
            "\nYour name and date of birth were not remembered, and any remembered before have "
            "been removed.";
    }
    // page is set only on this path, after both files were written, and that is what lets
    // offer_to_open follow.
    outcome.page = paths.page;
    return outcome;
}

std::optional<std::string> offer_to_open(shell::WindowHandle owner, std::string_view page,
                                         std::string_view text) {
    // Returns none on No, so the caller keeps the text it already had. On Yes the result always
    // gains exactly one more line.
    if (!ask_not_logged(owner, "Open the report now?")) return std::nullopt;
    std::string out(text);
    if (shell::services().open(owner, page)) {
        out += "\nThe report was opened in your web browser.";
    } else {
        out += "\nThe report could not be opened. You can open it yourself from the folder above.";
    }
    return out;
}

std::string_view closing_text(bool saved_while_open) {
    return saved_while_open ? "Doctor report window closed."
                            : "Doctor report window closed. Nothing was saved.";
}

}  // namespace tavelin::doctor_form
