#pragma once

namespace platform {

// Puts the calling thread below the UI thread in the scheduler's eyes, so that the CPU-heavy parts
// of a run (decoding, drawing and encoding pictures) never keep the window waiting, however many
// runs overlap, yet not so far below that a machine busy with a local model starves it.
// Best effort: a system that refuses leaves the priority as it was.
void run_at_background_priority();

// Called once by the UI thread: puts it above the background threads where a program may raise a
// thread's priority (Windows). Where it may not (Linux), the background threads are lowered instead.
void raise_ui_thread_priority();

// Tests: background threads keep the priority they have. On a machine whose cores are all busy a
// thread at background priority gets a fraction of a core, so a test waiting for it would measure
// the machine's load instead of the code.
void keep_normal_priority_for_tests(bool keep);

} // namespace platform
