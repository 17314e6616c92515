/*
 * Takes two capabilities out of the calling thread's effective set in the constructor and puts the
 * saved set back in the destructor. Pid 0 in the header means the calling thread, so the object
 * must be destroyed on the thread that made it.
 */
#include "file_access.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned override_bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool get_caps(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool set_caps(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ObeyFilePermissions::ObeyFilePermissions() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // With neither bit in effect, m_lowered stays false and the destructor changes nothing.
    if (!get_caps(data) || !(data[0].effective & override_bits))
        return;
    m_saved_effective = data[0].effective;
    // The permitted set keeps both bits, which is what lets the destructor raise them again.
    data[0].effective &= ~override_bits;
    m_lowered = set_caps(data);
}

ObeyFilePermissions::~ObeyFilePermissions() {
    if (!m_lowered)
        return;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (get_caps(data)) {
        data[0].effective = m_saved_effective;
        set_caps(data);
    }
}
