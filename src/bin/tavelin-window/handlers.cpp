#include "handlers.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    (void)app;
}

}  // namespace tavelin
