#pragma once

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

// The nice value of the calling thread alone (Linux keeps one per thread).
inline int this_thread_nice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}
#endif
