#include "handlers.h"

#include "doctor_report_window.h"

namespace tavelin {

void install_handlers(App& app) {
    // Each window adds its own here.
    install_doctor_report(app);
}

}  // namespace tavelin
