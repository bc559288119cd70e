#include "handlers.h"

#include "food_lookup_window.h"
#include "update_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_food_lookup(app);
    install_update_window(app);
}

}  // namespace tavelin
