// Every window's handlers put into the record's slots, once the windows are
// built and before the first message.
#pragma once

#include "app.h"

namespace tavelin {

void install_handlers(App& app);

}  // namespace tavelin
