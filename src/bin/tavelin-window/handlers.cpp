#include "handlers.h"

#include "session.h"
#include "summary_windows.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_session(app);
    install_summary_windows(app);
}

}  // namespace tavelin
