#include "app/capture_rights.h"

#include <cerrno>
#include <cstdint>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// CAP_NET_RAW lies in the first of the two 32-bit words of each set.
static_assert(CAP_NET_RAW < 32, "CAP_NET_RAW is in the first word of the capability sets");
constexpr uint32_t kCaptureBit = 1u << CAP_NET_RAW;
// More capabilities than the kernel will ever number: the bounding set's walk ends at the first
// one it does not know.
constexpr int kCapabilityLimit = 64;

bool ReadSets(__user_cap_data_struct (&sets)[2])
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, sets) == 0;
}
} // namespace

bool quorvKeepOnlyCaptureRights()
{
    if (getuid() == 0 || geteuid() == 0)
        return true;
    __user_cap_data_struct sets[2] = {};
    if (!ReadSets(sets))
        return false;
    // Nothing to give up, as in every ordinary run: no call that a sandbox might refuse.
    const uint32_t held = sets[0].permitted | sets[0].effective | sets[0].inheritable;
    const uint32_t heldHigh = sets[1].permitted | sets[1].effective | sets[1].inheritable;
    if ((held & ~kCaptureBit) == 0 && heldHigh == 0 &&
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_RAW, 0, 0) != 1)
        return true;

    // The bounding set first, while CAP_SETPCAP, which a wide setcap may have granted, is still
    // held: afterwards no file run by this process gains anything but CAP_NET_RAW.
    if (sets[0].effective & (1u << CAP_SETPCAP))
    {
        for (int capability = 0; capability < kCapabilityLimit; ++capability)
        {
            if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) < 0)
                break;
            if (capability != CAP_NET_RAW && prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return false;
        }
    }
    // A kernel without ambient capabilities (before 4.3) has none to clear.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;

    // Every other capability in one call, so none is held a moment longer than another.
    __user_cap_data_struct kept[2] = {};
    kept[0].permitted = sets[0].permitted & kCaptureBit;
    kept[0].effective = sets[0].effective & kCaptureBit;
    kept[0].inheritable = sets[0].inheritable & kCaptureBit;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capset, &header, kept) != 0)
        return false;

    __user_cap_data_struct now[2] = {};
    if (!ReadSets(now))
        return false;
    if (now[0].permitted != kept[0].permitted || now[0].effective != kept[0].effective ||
        now[0].inheritable != kept[0].inheritable || now[1].permitted != 0 || now[1].effective != 0 ||
        now[1].inheritable != 0)
    {
        errno = EPERM;
        return false;
    }
    return true;
}
