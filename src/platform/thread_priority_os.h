#pragma once

namespace platform {

// The system's own call behind run_at_background_priority (thread_priority_{unix,win}.cpp).
void lower_this_thread_priority();

} // namespace platform
