#include "session.h"

namespace tavelin {

// Filled in by the start-up work.
void start_session(App& app, const std::optional<std::string>& extra) {
    (void)app;
    (void)extra;
}
void startup_checks(App& app) {
    (void)app;
}
void on_agreement_start(App& app) {
    (void)app;
}
void close_sensor_question_window(App& app, bool ok) {
    (void)app;
    (void)ok;
}

}  // namespace tavelin
