// What the program keeps of the capabilities it is given, each case in a child process that
// holds them as an ordinary user would after running a program file given them by setcap.
#include "app/capture_rights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
uint32_t Bits(std::initializer_list<int> capabilities)
{
    uint32_t bits = 0;
    for (int capability : capabilities)
        bits |= 1u << capability;
    return bits;
}

// What a child reports: its sets once the program's call returned (the first words: every
// capability asked for here is below 32), and the bounding set's first word.
struct Outcome
{
    int called = 0; // 1: the call succeeded, 2: it failed, 0: the child could not set itself up
    uint32_t permitted = 0, effective = 0, inheritable = 0, ambient = 0, bounding = 0;
    uint32_t high = 0; // any capability from 32 up, in any set
};

uint32_t AmbientBits()
{
    uint32_t bits = 0;
    for (int capability = 0; capability < 32; ++capability)
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0) == 1)
            bits |= 1u << capability;
    return bits;
}

uint32_t BoundingBits()
{
    uint32_t bits = 0;
    for (int capability = 0; capability < 32; ++capability)
        if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1)
            bits |= 1u << capability;
    return bits;
}

// A child that becomes user uid (0: stays root) with `given` permitted, effective and inheritable,
// `ambient` raised, then calls the program's function.
Outcome RunAs(uid_t uid, uint32_t given, uint32_t ambient)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        Outcome outcome;
        __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct sets[2] = {};
        bool ready = true;
        if (uid != 0)
        {
            // Kept across the change of user, as a file's capabilities are across its start.
            ready = prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 && setresgid(uid, uid, uid) == 0 &&
                    setresuid(uid, uid, uid) == 0;
            sets[0].permitted = sets[0].effective = sets[0].inheritable = given;
            ready = ready && syscall(SYS_capset, &header, sets) == 0;
            for (int capability = 0; ready && capability < 32; ++capability)
                if (ambient & (1u << capability))
                    ready = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) == 0;
        }
        if (ready)
        {
            outcome.called = quorvKeepOnlyCaptureRights() ? 1 : 2;
            syscall(SYS_capget, &header, sets);
            outcome.permitted = sets[0].permitted;
            outcome.effective = sets[0].effective;
            outcome.inheritable = sets[0].inheritable;
            outcome.high = sets[1].permitted | sets[1].effective | sets[1].inheritable;
            outcome.ambient = AmbientBits();
            outcome.bounding = BoundingBits();
        }
        const bool written =
            write(channel[1], &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    Outcome outcome;
    if (child < 0 || read(channel[0], &outcome, sizeof outcome) != static_cast<ssize_t>(sizeof outcome))
        outcome = {};
    close(channel[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return outcome;
}

TEST(CaptureRightsTest, AnOrdinaryUserKeepsCaptureAloneAndRootIsLeftAsItIs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand capabilities to another user";
    const uint32_t raw = Bits({CAP_NET_RAW});
    const uint32_t everyBound = BoundingBits();
    struct Case
    {
        const char* name;
        uid_t uid;
        uint32_t given;
        uint32_t ambient;
        uint32_t kept;     // permitted, effective and inheritable afterwards
        uint32_t bounding; // afterwards
    };
    const Case cases[] = {
        // The README's rights, and a wider setcap: only CAP_NET_RAW stays. The ambient set, through
        // which every program started from here would get CAP_NET_RAW too, is emptied.
        {"cap_net_raw", 65534, raw, 0, raw, everyBound},
        {"cap_net_raw,cap_net_admin", 65534, Bits({CAP_NET_RAW, CAP_NET_ADMIN}),
         Bits({CAP_NET_RAW, CAP_NET_ADMIN}), raw, everyBound},
        // With CAP_SETPCAP the bounding set can be narrowed too, and is, before it is given up.
        {"cap_net_raw,cap_net_admin,cap_setpcap,cap_sys_admin", 65534,
         Bits({CAP_NET_RAW, CAP_NET_ADMIN, CAP_SETPCAP, CAP_SYS_ADMIN}), 0, raw, raw},
        // No capture right to keep: nothing is left.
        {"cap_net_admin", 65534, Bits({CAP_NET_ADMIN}), 0, 0, everyBound},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunAs(c.uid, c.given, c.ambient);
        ASSERT_NE(outcome.called, 0) << "the child could not take the capabilities";
        EXPECT_EQ(outcome.called, 1) << "the call failed";
        EXPECT_EQ(outcome.permitted, c.kept);
        EXPECT_EQ(outcome.effective, c.kept);
        EXPECT_EQ(outcome.inheritable, c.kept);
        EXPECT_EQ(outcome.high, 0u);
        EXPECT_EQ(outcome.ambient, 0u);
        EXPECT_EQ(outcome.bounding, c.bounding);
    }

    // Root's own rights are its own, not the program file's.
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct mine[2] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, mine), 0);
    const Outcome root = RunAs(0, 0, 0);
    EXPECT_EQ(root.called, 1);
    EXPECT_EQ(root.permitted, mine[0].permitted);
    EXPECT_EQ(root.effective, mine[0].effective);
    EXPECT_EQ(root.bounding, everyBound);
}
} // namespace
