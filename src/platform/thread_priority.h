#pragma once

namespace platform {

// Puts the calling thread below the UI thread in the scheduler's eyes, so that the CPU-heavy parts
// of a run (decoding, drawing and encoding pictures) never keep the window waiting, however many
// runs overlap. Best effort: a system that refuses leaves the priority as it was.
void run_at_background_priority();

} // namespace platform
