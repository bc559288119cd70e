/*
 * Calls each window's install function in turn on the same App. Each one writes its own button
 * routes and its open, close and other slots into app.slots. This must run after the windows and
 * controls exist, because routes are keyed by control handles.
 */
#include "handlers.h"

#include "doctor_report_window.h"
#include "finger_stick_windows.h"
#include "food_lookup_window.h"
#include "import_window.h"
#include "log_entry_window.h"
#include "sensor_window.h"
#include "session.h"
#include "settings_window.h"
#include "summary_windows.h"
#include "tray_win32.h"
#include "update_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_session(app);
    install_summary_windows(app);
    install_import_window(app);
    install_sensor_window(app);
    (void)app;
    tray::install_tray(app);
    install_doctor_report(app);
    install_log_entry_window(app);
    install_finger_stick_windows(app);
    install_settings_window(app);
    install_food_lookup(app);
    install_update_window(app);
}

}  // namespace tavelin
