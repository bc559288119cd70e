#include "restore_window.h"

#include "bin/tavelin-window/logic/restore_form.h"
#include "messages_win32.h"
#include "platform/win32/wide_text.h"
#include "secondary.h"

namespace tavelin {

namespace {

constexpr WindowId restore_id = WindowId::restore_backup;

HWND backups_list(const App& app) {
    return app.control(restore_id, "&Backups, newest first");
}

std::optional<size_t> selected_row(HWND list) {
    LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (row == LB_ERR || row < 0) return std::nullopt;
    return static_cast<size_t>(row);
}

void remember_and_focus(App& app, HWND control) {
    last_focus_restore_backup(app) = control;
    messages::focus_control(control);
}

// The backups into the list; gives where the focus belongs then: the list,
// or Close when there are none.
HWND put_rows(App& app, std::optional<size_t> select) {
    app.listed_backups = backups::list();
    HWND list = backups_list(app);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::string> rows = restore_form::list_rows(app.listed_backups);
    for (const std::string& row : rows) {
        std::wstring wide = platform::win32::to_wide(row);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    size_t row = select && *select < rows.size() ? *select : 0;
    SendMessageW(list, LB_SETCURSEL, row, 0);
    return app.listed_backups.empty() ? app.control(restore_id, "&Close") : list;
}

void enable_restore(App& app) {
    EnableWindow(app.control(restore_id, "&Restore"), app.listed_backups.empty() ? FALSE : TRUE);
}

}  // namespace

void open_restore_backup_window(App& app) {
    // Filled while hidden, so that the window comes up on its control, heard once.
    HWND target = put_rows(app, std::nullopt);
    enable_restore(app);
    open_secondary(app, restore_id, target);
}

void fill_backups_list(App& app, std::optional<size_t> select) {
    // The focus leaves Restore before it may be turned off under it.
    remember_and_focus(app, put_rows(app, select));
    enable_restore(app);
}

void on_restore_backup_clicked(App& app) {
    HWND list = backups_list(app);
    std::optional<size_t> row = selected_row(list);
    std::optional<Backup> backup = restore_form::chosen(app.listed_backups, row);
    if (!backup) return;
    HWND window = app.window(restore_id);
    if (!messages::ask_yes_no_default_no(window, restore_form::put_back_question(*backup))) {
        remember_and_focus(app, list);
        return;
    }
    restore_form::PutBack done = restore_form::put_back(*backup);
    // The list is settled before the box, so that the box opens from where
    // the focus belongs and its close comes straight back there.
    if (done.refill) {
        fill_backups_list(app, row);
    } else {
        remember_and_focus(app, list);
    }
    messages::message_box(window, done.message);
}

void close_restore_backup_window(App& app) {
    HWND button = app.control(WindowId::settings, "&Restore from a backup");
    hide_secondary(app, restore_id, button);
    messages::focus_control(button);
}

void install_restore_window(App& app) {
    auto index = static_cast<size_t>(restore_id);
    app.slots.open[index] = open_restore_backup_window;
    app.slots.close[index] = close_restore_backup_window;
    app.slots.buttons[app.control(restore_id, "&Restore")] = on_restore_backup_clicked;
}

}  // namespace tavelin
