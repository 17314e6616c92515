#pragma once

namespace platform {

// Puts the calling thread below the UI thread in the scheduler's eyes, so that the CPU-heavy parts
// of a run (decoding, drawing and encoding pictures) never keep the window waiting, however many
// runs overlap. Best effort: a system that refuses leaves the priority as it was.
void run_at_background_priority();

// Tests: background threads keep the priority they have. On a machine whose cores are all busy a
// thread at the lowest priority gets a sliver of a core, so a test waiting for it would measure the
// machine's load instead of the code.
void keep_normal_priority_for_tests(bool keep);

} // namespace platform
