#include "handlers.h"

#include "settings_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_settings_window(app);
}

}  // namespace tavelin
