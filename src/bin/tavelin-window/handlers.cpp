#include "handlers.h"

#include "finger_stick_windows.h"
#include "log_entry_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_log_entry_window(app);
    install_finger_stick_windows(app);
}

}  // namespace tavelin
