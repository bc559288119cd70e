#include "handlers.h"

#include "tray_win32.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    (void)app;
    tray::install_tray(app);
}

}  // namespace tavelin
