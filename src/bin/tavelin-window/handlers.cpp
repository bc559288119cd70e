#include "handlers.h"

#include "import_window.h"
#include "sensor_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_import_window(app);
    install_sensor_window(app);
}

}  // namespace tavelin
