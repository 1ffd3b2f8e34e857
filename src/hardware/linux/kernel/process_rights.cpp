/*
 * Reads the process's effective capabilities from the kernel and picks out the bit for
 * CAP_NET_ADMIN.
 */
#include "hardware/linux/kernel/process_rights.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hardware::linuxhost {

bool MayChangeInterfaces() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call writes two 32-bit words, so the array must hold both.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return true; // the kernel will say
    // CAP_NET_ADMIN is 12: word 0, bit 12.
    return (data[CAP_NET_ADMIN / 32].effective >> (CAP_NET_ADMIN % 32)) & 1;
}

} // namespace hardware::linuxhost
