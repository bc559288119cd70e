// The Restore from a backup window, owned by Settings: the dated backups,
// newest first, and putting one back after a question.
#pragma once

#include <cstddef>
#include <optional>

#include "app.h"

namespace tavelin {

void install_restore_window(App& app);

void open_restore_backup_window(App& app);
// Reads the backups again and selects the row (row 0 when none or gone).
void fill_backups_list(App& app, std::optional<size_t> select);
void on_restore_backup_clicked(App& app);
void close_restore_backup_window(App& app);

}  // namespace tavelin
