/*
 * Runs two windows that share state in App: an entry form that adds a finger-stick reading or
 * changes one picked in the list, and a list of the stored readings with Edit and Remove buttons.
 * The form's controls are read by read_form and passed, with what the form was filled with, to
 * finger_stick_form, which chooses what to do; finger_sticks writes the store and safety copies
 * are made after each success. A set finger_stick_edit means the form is open over the disabled
 * list to change that reading, and an empty one means a plain add. The sentences for each save or
 * change gather in saved_finger_sticks or finger_stick_changes and become the closing text when
 * their window closes.
 */
#include "finger_stick_windows.h"

#include <string>
#include <utility>
#include <vector>

#include "data/finger_sticks.h"
#include "data/safety_copies.h"
#include "data/store.h"
#include "foundation/text_format.h"
#include "foundation/timeutil.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "secondary.h"

namespace tavelin {

namespace {

using finger_stick_form::Editing;

constexpr WindowId form_id = WindowId::add_finger_stick;
constexpr WindowId list_id = WindowId::finger_sticks;
constexpr std::string_view list_name = "&Readings, newest first";

// Each control is looked up by its window id and the text given here, so these strings must match
// what the window was built with.
HWND reading_box(const App& app) {
    return app.control(form_id, "&Reading:");
}
HWND time_box(const App& app) {
    return app.control(form_id, "&Time:");
}
HWND mg_dl_radio(const App& app) {
    return app.control(form_id, "mg/dL");
}
HWND mmol_radio(const App& app) {
    return app.control(form_id, "mmol/L (other countries)");
}
HWND list_box(const App& app) {
    return app.control(list_id, list_name);
}
const DatePicker& date_entry(const App& app) {
    return *app.picker(form_id, "&Date");
}
// BM_GETCHECK answers BST_CHECKED only for a checked box, so an indeterminate state counts as
// unchecked.
bool checked(HWND radio) {
    return SendMessageW(radio, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void refocus_form(App& app, HWND control) {
    last_focus_add_finger_stick(app) = control;
    messages::focus_control(control);
}
void refocus_list(App& app, HWND control) {
    last_focus_finger_sticks(app) = control;
    messages::focus_control(control);
}

// The date picker's civil date becomes a day number through days_from_civil. Time and reading go
// over as raw text, and both radio states go over separately, so the decision can see neither or
// both checked.
finger_stick_form::Form read_form(const App& app) {
    timeutil::CivilDate date = date_picker::date_of(date_entry(app).model());
    return {timeutil::days_from_civil(date.year, date.month, date.day),
            messages::window_text(time_box(app)), messages::window_text(reading_box(app)),
            checked(mg_dl_radio(app)), checked(mmol_radio(app))};
}

// What fill_finger_stick_form last put in, so the decisions can tell typed changes from untouched
// prefills.
finger_stick_form::Filled filled(const App& app) {
    return {app.finger_stick_edit, app.filled_value_text, app.filled_mmol};
}

// An empty value leaves the Reading box blank. filled_value_text and filled_mmol record exactly
// what was shown so that later comparisons use the same text.
void fill_finger_stick_form(App& app, MinuteStamp time, std::optional<int64_t> value, bool mmol) {
    set_date_entry(date_entry(app), timeutil::day_of(time));
    gui::set_text(time_box(app), timeutil::format_time(time));
    app.filled_value_text = value ? finger_stick_form::value_text(*value, mmol) : std::string();
    gui::set_text(reading_box(app), app.filled_value_text);
    app.filled_mmol = mmol;
    SendMessageW(mg_dl_radio(app), BM_SETCHECK, mmol ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageW(mmol_radio(app), BM_SETCHECK, mmol ? BST_CHECKED : BST_UNCHECKED, 0);
    // The check states just changed, so the group's tab stop is set again from them.
    if (const std::vector<HWND>* group = radio_group_of(app, mg_dl_radio(app))) {
        set_radio_group_tab_stop(*group);
    }
    // Taken last, after every control is set, so that cancel_asks compares against what the form
    // held on filling and not against a half-filled form.
    app.finger_stick_snapshot = finger_stick_form::snapshot(read_form(app));
}

// LB_GETCURSEL gives a negative value (LB_ERR) when no row is selected, which becomes nullopt
// here.
std::optional<size_t> selected_row(const App& app) {
    LRESULT index = SendMessageW(list_box(app), LB_GETCURSEL, 0, 0);
    if (index < 0) return std::nullopt;
    return static_cast<size_t>(index);
}

// Edit and Remove act only on a reading the store can change.
std::optional<Editing> changeable_row(const App& app) {
    // can_change checks the row against finger_stick_rows before it is used as an index on the
    // next line.
    std::optional<size_t> row = selected_row(app);
    if (!finger_stick_form::can_change(app.finger_stick_rows, row)) return std::nullopt;
    const finger_stick_form::Row& chosen = app.finger_stick_rows[*row];
    return Editing{chosen.time, chosen.mg_dl};
}

// Called on every list selection change, so both buttons follow whether the selected row can be
// changed.
void update_list_buttons(App& app) {
    BOOL enable = changeable_row(app) ? TRUE : FALSE;
    EnableWindow(app.control(list_id, "&Edit"), enable);
    EnableWindow(app.control(list_id, "Re&move"), enable);
}

// The rows of the loaded readings into the list; gives where the focus
// belongs then: the list, or Close when it is empty.
HWND put_rows(App& app, const store::LoadResult& loaded, std::optional<Editing> select) {
    // A failed load leaves an empty row vector, so the list is emptied rather than left with stale
    // rows.
    app.finger_stick_rows = loaded.store ? finger_stick_form::list_rows(*loaded.store)
                                         : std::vector<finger_stick_form::Row>{};
    HWND list = list_box(app);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& text : finger_stick_form::row_texts(app.finger_stick_rows)) {
        SendMessageW(list, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(platform::win32::to_wide(text).c_str()));
    }
    // row_to_select picks the row to select; with select empty it picks from the rows alone.
    SendMessageW(list, LB_SETCURSEL,
                 finger_stick_form::row_to_select(app.finger_stick_rows, select), 0);
    return app.finger_stick_rows.empty() ? app.control(list_id, "&Close") : list;
}

void fill_finger_stick_list(App& app, std::optional<Editing> select) {
    // The store is reloaded on each fill, so the list shows what was written, not what the form
    // last held.
    store::LoadResult loaded = store::load();
    // The error box comes before the list is redrawn, and put_rows still runs with the empty
    // result.
    if (!loaded.store) messages::message_box(app.window(list_id), loaded.message);
    HWND target = put_rows(app, loaded, select);
    // The focus leaves Edit or Remove before they may be turned off under it.
    refocus_list(app, target);
    update_list_buttons(app);
}

// The form goes back to whichever window it was opened over.
void hide_form(App& app) {
    if (app.finger_stick_edit) {
        // The list is enabled before the form is hidden so it can take the activation back.
        EnableWindow(app.window(list_id), TRUE);
        ShowWindow(app.window(form_id), SW_HIDE);
    } else {
        hide_secondary(app, form_id, nullptr);
    }
}

void back_to_list(App& app, Editing select) {
    // The list window comes back on itself: filling it moves the focus once,
    // to where it lands, and not first to Edit.
    gui::DeferredReturn deferred(app.window(list_id));
    hide_form(app);
    // Reset only after hide_form, which picks its path from finger_stick_edit being set.
    app.finger_stick_edit.reset();
    fill_finger_stick_list(app, select);
}

void finish_add_finger_stick_window(App& app) {
    // std::exchange empties the vector, so a later opening starts with no sentences from this one.
    std::vector<std::string> saved = std::exchange(app.saved_finger_sticks, {});
    close_with_report(app, form_id, finger_stick_form::closing_text(saved));
}

void on_add_finger_stick_save_clicked(App& app) {
    HWND form = app.window(form_id);
    finger_stick_form::Decision decision =
        finger_stick_form::decide_save(read_form(app), filled(app), units::is_mmol());
    // Either refusing message points at the time box when the decision names the time field,
    // otherwise at the Reading box.
    HWND field =
        decision.field == finger_stick_form::Field::time ? time_box(app) : reading_box(app);
    // A refusal is shown before any question, so the user is never asked about input that cannot
    // be saved.
    if (decision.action == finger_stick_form::Action::refuse) {
        messages::message_box(form, decision.message);
        refocus_form(app, field);
        return;
    }
    // A No answer to the decision's question keeps the form open on the Reading box and saves
    // nothing.
    if (decision.question && !messages::ask_yes_no_default_no(form, *decision.question)) {
        refocus_form(app, reading_box(app));
        return;
    }
    switch (decision.action) {
        // Refuse was handled above; it is listed here with nothing_changed so the switch covers
        // every action.
        case finger_stick_form::Action::refuse:
        case finger_stick_form::Action::nothing_changed:
            messages::message_box(form, decision.message);
            refocus_form(app, field);
            return;
        case finger_stick_form::Action::change: {
            // The reading as it was when editing began, which finger_sticks::change uses to find
            // the stored entry.
            Editing old = *app.finger_stick_edit;
            finger_sticks::Outcome outcome = finger_sticks::change(
                old.time, old.mg_dl, store::FingerStick{decision.time, decision.mg_dl});
            if (!outcome.report) {
                messages::message_box(form, outcome.message);
                refocus_form(app, reading_box(app));
                return;
            }
            (void)safety_copies::make_safety_copies();
            std::string sentence = finger_stick_form::changed_sentence(old, decision.description);
            messages::message_box(form, sentence);
            // The store's report comes first in the logged line, followed by the sentence the user
            // just heard.
            app.finger_stick_changes.push_back(*outcome.report + sentence);
            // The list is rebuilt with the changed reading selected by its new time and value.
            back_to_list(app, Editing{decision.time, decision.mg_dl});
            return;
        }
        case finger_stick_form::Action::add: {
            finger_sticks::Outcome outcome = finger_sticks::add(decision.time, decision.mg_dl);
            if (!outcome.report) {
                messages::message_box(form, outcome.message);
                refocus_form(app, reading_box(app));
                return;
            }
            (void)safety_copies::make_safety_copies();
            app.saved_finger_sticks.push_back(*outcome.report + decision.description);
            // Yes starts another reading in the same form with the current time; No closes it with
            // every sentence gathered so far.
            if (messages::ask_yes_no_default_no(
                    form, finger_stick_form::saved_question(decision.description))) {
                // The next reading starts in the unit just used.
                fill_finger_stick_form(app, timeutil::now().stamp, std::nullopt,
                                       decision.typed_mmol);
                refocus_form(app, reading_box(app));
                return;
            }
            finish_add_finger_stick_window(app);
            return;
        }
    }
}

// Typed input is thrown away only after the user agreed.
bool agreed_to_lose_typing(App& app) {
    if (!finger_stick_form::cancel_asks(read_form(app), filled(app), app.finger_stick_snapshot)) {
        return true;
    }
    if (messages::ask_yes_no_default_no(app.window(form_id),
                                        finger_stick_form::cancel_question(filled(app)))) {
        return true;
    }
    refocus_form(app, reading_box(app));
    return false;
}

// Does nothing when the selected row cannot be changed, which matches the disabled buttons.
void on_finger_stick_edit_clicked(App& app) {
    std::optional<Editing> row = changeable_row(app);
    if (!row) return;
    app.finger_stick_edit = row;
    gui::set_text(app.window(form_id),
                  text::format("{} edit finger-stick reading", version::product_name));
    // The stored value is shown in the unit the user has chosen now, not the unit it was typed in.
    fill_finger_stick_form(app, row->time, row->mg_dl, units::is_mmol());
    // Over the list, which stays disabled until the form closes. The form
    // comes up on the Reading box, its remembered control from now on.
    last_focus_add_finger_stick(app) = reading_box(app);
    // The list is disabled before the form is shown, so it cannot be used while the form is up
    // over it.
    EnableWindow(app.window(list_id), FALSE);
    ShowWindow(app.window(form_id), SW_SHOW);
    SetForegroundWindow(app.window(form_id));
    messages::focus_control(reading_box(app));
}

void on_finger_stick_remove_clicked(App& app) {
    // Removing uses finger_sticks::change with no new reading, after a question whose default is
    // No.
    std::optional<Editing> row = changeable_row(app);
    if (!row) return;
    HWND list_window = app.window(list_id);
    if (!messages::ask_yes_no_default_no(list_window, finger_stick_form::remove_question(*row))) {
        refocus_list(app, list_box(app));
        return;
    }
    finger_sticks::Outcome outcome = finger_sticks::change(row->time, row->mg_dl, std::nullopt);
    if (!outcome.report) {
        messages::message_box(list_window, outcome.message);
        refocus_list(app, list_box(app));
        return;
    }
    (void)safety_copies::make_safety_copies();
    std::string sentence = finger_stick_form::removed_sentence(*row);
    app.finger_stick_changes.push_back(*outcome.report + sentence);
    // The list is settled before the box, so that the box opens from where
    // the focus belongs and its close comes straight back there.
    fill_finger_stick_list(app, std::nullopt);
    messages::message_box(list_window, sentence);
}

}  // namespace

void open_add_finger_stick_window(App& app) {
    // Clearing saved_finger_sticks and finger_stick_edit puts the form in add mode with nothing
    // carried over from an earlier visit.
    app.saved_finger_sticks.clear();
    app.finger_stick_edit.reset();
    gui::set_text(app.window(form_id),
                  text::format("{} add finger-stick reading", version::product_name));
    fill_finger_stick_form(app, timeutil::now().stamp, std::nullopt, units::is_mmol());
    open_secondary(app, form_id, reading_box(app));
}

void close_add_finger_stick_window(App& app) {
    // In edit mode, closing goes back to the list with the same reading selected; otherwise the
    // closing text is reported.
    if (!agreed_to_lose_typing(app)) return;
    if (app.finger_stick_edit) {
        back_to_list(app, *app.finger_stick_edit);
        return;
    }
    finish_add_finger_stick_window(app);
}

void open_finger_sticks_window(App& app) {
    // finger_stick_changes is cleared so the closing text covers only changes made during this
    // opening.
    app.finger_stick_changes.clear();
    // Filled while hidden, so that the window comes up on its control, heard
    // once, with Edit and Remove already as they should be.
    store::LoadResult loaded = store::load();
    HWND target = put_rows(app, loaded, std::nullopt);
    update_list_buttons(app);
    open_secondary(app, list_id, target);
    // A failed load is reported after the window is up, with the list window as the box's owner.
    if (!loaded.store) messages::message_box(app.window(list_id), loaded.message);
}

void close_finger_sticks_window(App& app) {
    std::vector<std::string> changes = std::exchange(app.finger_stick_changes, {});
    // The main window's Finger-stick readings button and the text built from the changes go to
    // close_secondary together.
    close_secondary(app, list_id, app.control(WindowId::main, "Finger-stick readings"),
                    finger_stick_form::list_closing_text(changes));
}

void install_finger_stick_windows(App& app) {
    // The slot arrays are indexed by the WindowId value.
    auto form_index = static_cast<size_t>(form_id);
    auto list_index = static_cast<size_t>(list_id);
    app.slots.open[form_index] = open_add_finger_stick_window;
    app.slots.close[form_index] = close_add_finger_stick_window;
    app.slots.open[list_index] = open_finger_sticks_window;
    app.slots.close[list_index] = close_finger_sticks_window;
    app.slots.buttons[app.control(form_id, "&Save")] = on_add_finger_stick_save_clicked;
    app.slots.buttons[app.control(list_id, "&Edit")] = on_finger_stick_edit_clicked;
    app.slots.buttons[app.control(list_id, "Re&move")] = on_finger_stick_remove_clicked;
    app.slots.buttons[app.control(WindowId::main, "Add fin&ger-stick reading")] =
        open_add_finger_stick_window;
    app.slots.buttons[app.control(WindowId::main, "Finger-stick readings")] =
        open_finger_sticks_window;
    app.slots.list_selections[app.control(list_id, list_name)] = update_list_buttons;
    // On exit, a hidden form or one with nothing to lose lets the program go at once; otherwise
    // the form is brought forward before the user is asked.
    app.slots.confirm_exit[form_index] = [](App& a) {
        HWND form = a.window(form_id);
        if (!IsWindowVisible(form) ||
            !finger_stick_form::cancel_asks(read_form(a), filled(a), a.finger_stick_snapshot)) {
            return true;
        }
        SetForegroundWindow(form);
        return agreed_to_lose_typing(a);
    };
}

}  // namespace tavelin
