#include "handlers.h"

#include "session.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_session(app);
}

}  // namespace tavelin
