// Linked into every test program and every helper program the tests start: the program's
// background threads keep normal priority, so that a test passes on a machine whose cores are all
// busy. tests/platform/tst_thread_priority.cpp checks the real priority.
#include "platform/thread_priority.h"

namespace {
const bool normal_priority_kept = (platform::keep_normal_priority_for_tests(true), true);
} // namespace
