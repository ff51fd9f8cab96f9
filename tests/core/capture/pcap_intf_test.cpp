/*
 * Checks the capture layer's interface list, handle life cycle, activation codes, capture filter
 * and multicast memberships. The fixture tests install a table of fake libpcap functions, script
 * their results in one shared record, drive the production code and then read back the calls that
 * record collected. The filter tests run libpcap's real compiler on a handle opened without a
 * device. The last group uses real interfaces in a forked child with its own network namespace; an
 * exit status and a pipe carry the outcome to the parent. The record must be in place before the
 * fake table is used and must outlast the interface list.
 */
#include "core/capture/capture.h"
#include "core/model/devlist.h"
#include "core/base/log.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/fake_devices.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Lets the last test ask for a leak check by hand. That test runs in a child that leaves through
// _exit, which runs no exit handlers, so a check tied to normal exit would not happen there.
#define QUORV_TEST_LSAN 1
#endif

using namespace std::chrono_literals;
using quorvtest::FakeAddress;
using quorvtest::FakeDevice;
using quorvtest::FreeDevices;
using quorvtest::MakeDevices;

namespace
{
// ---------------------------------------------------------------------------------------------
// A fake libpcap. Fake handles and device lists live on the heap, so the sanitizers report a
// handle that is never closed, closed twice, or a device name used after the list was freed.

struct FakePcap
{
    std::string device;
    // Set by FakeBreakLoop on the closing thread and cleared by the reading thread when its
    // simulated read ends, hence atomic.
    std::atomic<bool> broken{false};
    // Threads inside a simulated read of this handle.
    std::atomic<int> readers{0};
};

// Script and log in one: the upper fields decide what the fakes return, the lower ones record what
// was called. Assigning a fresh object resets both halves but frees nothing, so do it only once
// PcapInitialize has taken the device list.
struct FakeLibpcap
{
    // Any value but 0 makes FakeFindAllDevs fail with findError as its text.
    int findResult = 0;
    std::string findError;
    // Owned by this record until FakeFindAllDevs hands it over; TearDown frees a list nobody took.
    pcap_if_t* devices = nullptr;
    std::string failCreateFor;
    // Applies to whichever handle is activated next, so a test changes it between two activations
    // to make only the second one fail.
    int activateResult = 0;
    int compileResult = 0;
    int setfilterResult = 0;
    // Not const, because FakeGetErr returns a char* into it. Assigning a new text can invalidate a
    // pointer handed out earlier.
    std::string handleError = "fake handle error";

    // Successful creations only, in call order; a device refused through failCreateFor does not
    // appear.
    std::vector<std::string> created;
    std::vector<int> promisc;
    std::vector<int> timeouts;
    // Written by whichever thread closes; read by the test after joining it.
    int closed = 0;
    // Closes that found a thread still inside a simulated read. Any value above 0 means a handle
    // was freed under its reader.
    int closedWhileRead = 0;
    int activateCalls = 0;
    int compileCalls = 0;
    std::string compiledText;
    // Starts at -1 so that "never compiled" differs from "compiled without optimizing", which is
    // 0.
    int compiledOptimize = -1;
    bpf_u_int32 compiledNetmask = 0;
    int setfilterCalls = 0;
    int freecodeCalls = 0;
};

// Most libpcap calls have no room for a context pointer, so the fakes find their record here. It
// is set from SetUp to TearDown; a fake called outside that span would dereference null.
FakeLibpcap* g_fake = nullptr;

// Valid only for pointers that FakeCreate returned. A pcap_t from the real library has another
// layout, and reading it through this cast would touch foreign memory.
FakePcap* AsFake(pcap_t* pcap)
{
    return reinterpret_cast<FakePcap*>(pcap);
}

// A failure leaves the caller's list pointer untouched and cuts the text to libpcap's buffer size.
// After a success the record's list is gone, so a second call succeeds with a null, that is empty,
// list.
int FakeFindAllDevs(pcap_if_t** devices, char* errorBuffer)
{
    if (g_fake->findResult != 0)
    {
        snprintf(errorBuffer, PCAP_ERRBUF_SIZE, "%s", g_fake->findError.c_str());
        return g_fake->findResult;
    }
    *devices = g_fake->devices;
    // The caller now owns the list. Keeping the pointer here would make TearDown free it a second
    // time.
    g_fake->devices = nullptr;
    return 0;
}

// The FakePcap travels under the type pcap_t, which callers treat as opaque. It belongs to the
// caller until FakeClose deletes it.
pcap_t* FakeCreate(const char* device, char* errorBuffer)
{
    // Checked before anything is recorded or allocated, so a refused device leaves no trace in the
    // record and nothing to close.
    if (g_fake->failCreateFor == device)
    {
        snprintf(errorBuffer, PCAP_ERRBUF_SIZE, "cannot create %s", device);
        return nullptr;
    }
    g_fake->created.push_back(device);
    FakePcap* fake = new FakePcap;
    fake->device = device;
    return reinterpret_cast<pcap_t*>(fake);
}

// Ignores which handle it was called for; the tests compare the whole list of values, one for each
// live device.
int FakeSetPromisc(pcap_t*, int on)
{
    g_fake->promisc.push_back(on);
    return 0;
}

int FakeSetTimeout(pcap_t*, int ms)
{
    g_fake->timeouts.push_back(ms);
    return 0;
}

// Hands the scripted code through unchanged. In libpcap negative codes are errors and positive
// ones are warnings on a handle that did become active.
int FakeActivate(pcap_t*)
{
    ++g_fake->activateCalls;
    return g_fake->activateResult;
}

// Keeps a copy of the text, since the caller's pointer need not live until the test looks at it.
int FakeCompile(pcap_t*, struct bpf_program* program, const char* text, int optimize, bpf_u_int32 netmask)
{
    ++g_fake->compileCalls;
    g_fake->compiledText = text;
    g_fake->compiledOptimize = optimize;
    g_fake->compiledNetmask = netmask;
    // An empty program owns no memory, which is why FakeFreeCode only has to count.
    program->bf_len = 0;
    program->bf_insns = nullptr;
    return g_fake->compileResult;
}

int FakeSetFilter(pcap_t*, struct bpf_program*)
{
    ++g_fake->setfilterCalls;
    return g_fake->setfilterResult;
}

void FakeFreeCode(struct bpf_program*)
{
    ++g_fake->freecodeCalls;
}

// Taking the address of the first character is valid for an empty string too, as a std::string
// ends with a terminator.
char* FakeGetErr(pcap_t*)
{
    return &g_fake->handleError[0];
}

// Writes into the handle, so it must run before FakeClose deletes that handle.
void FakeBreakLoop(pcap_t* pcap)
{
    AsFake(pcap)->broken = true;
}

// Looks at the reader count before the delete, as the count lives in the object being freed.
// Counting instead of asserting lets the test finish its threads and report afterwards.
void FakeClose(pcap_t* pcap)
{
    if (AsFake(pcap)->readers > 0)
        ++g_fake->closedWhileRead;
    ++g_fake->closed;
    delete AsFake(pcap);
}

// Filled by position, so the order must follow the members of quorvPcapApi. The compiler would not
// notice a swap of FakeSetPromisc with FakeSetTimeout, or of FakeBreakLoop with FakeClose, since
// each pair shares a signature. FreeDevices fits here because the lists come from MakeDevices.
const quorvPcapApi kFakeApi = {
    FakeFindAllDevs, FreeDevices,   FakeCreate,   FakeSetPromisc, FakeSetTimeout, FakeActivate,
    FakeCompile,     FakeSetFilter, FakeFreeCode, FakeGetErr,     FakeBreakLoop,  FakeClose,
};

uint32_t Ipv4(const char* text)
{
    return inet_addr(text);
}

// Entries that must not make a device count as addressed: eth2 in the list test has just these two
// kinds and is expected to be left out.
const FakeAddress kPacket{AF_PACKET, ""};
const FakeAddress kNoAddress{AF_UNSPEC, ""};

// Gives each test a fresh record and model lock, and puts the fake table in place around it.
class PcapIntfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Before the table is installed, so no fake can run without a record.
        g_fake = &m_fake;
        PcapSetApi(&kFakeApi);
    }
    void TearDown() override
    {
        // Must come first: closing the remaining handles goes through the fake table and counts in
        // the record, both of which the next lines take away.
        PcapTerminate();
        PcapSetApi(nullptr);
        // Non-null only when the test never let FakeFindAllDevs take the list.
        FreeDevices(m_fake.devices);
        g_fake = nullptr;
    }
    // Overwrites the pointer without freeing the old list, so call it at most once for each
    // PcapInitialize.
    void Devices(const std::vector<FakeDevice>& devices) { m_fake.devices = MakeDevices(devices); }
    // Walks the indexes up to the first null, which is how the list marks its end. The names are
    // copied and stay usable after PcapTerminate.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; PcapGetInterface(i); ++i)
            names.push_back(std::string(PcapGetInterface(i)->m_name.utf8_str()));
        return names;
    }

    FakeLibpcap m_fake;
    // Recursive because one test locks it twice on the same thread. The interfaces and handles
    // work with its address; TearDown ends the list before this member is destroyed.
    wxMutex m_lock{wxMUTEX_RECURSIVE};
};

// ---------------------------------------------------------------------------------------------
// The interface list

TEST_F(PcapIntfTest, ListKeepsAddressedLiveDevicesInOrderAndEndsWithTheFileInterface)
{
    struct Case
    {
        const char* what;
        std::vector<FakeDevice> devices;
        int32_t result;
        std::vector<std::string> names;
        // Parallel to names, so the file interface needs its own empty entry at the end.
        std::vector<std::vector<uint32_t>> ipv4;
    };
    // In the mixed case lo drops out as loopback, eth1 and any have no address, and eth2 has only
    // a link-layer and an unspecified one. eth0, eth3 (IPv6 alone is enough) and eth4 (not flagged
    // up) remain, so three live devices plus the file interface make four names. When no live
    // device remains the result is -7, yet the file interface is still listed.
    const std::vector<Case> cases = {
        {"mixed machine",
         {{"lo", PCAP_IF_LOOPBACK | PCAP_IF_UP, {{AF_INET, "127.0.0.1"}, {AF_INET6, "::1"}}},
          {"eth0",
           PCAP_IF_UP,
           {{AF_INET, "10.1.0.1"}, kPacket, {AF_INET6, "fe80::1"}, {AF_INET, "10.1.0.2"}, kNoAddress}},
          {"eth1", PCAP_IF_UP, {}},
          {"eth2", PCAP_IF_UP, {kPacket, kNoAddress}},
          {"eth3", PCAP_IF_UP, {{AF_INET6, "2001:db8::3"}}},
          {"any", 0, {}},
          {"eth4", 0, {kNoAddress, {AF_INET, "192.0.2.9"}}}},
         1,
         {"eth0", "eth3", "eth4", "Capture File"},
         {{Ipv4("10.1.0.1"), Ipv4("10.1.0.2")}, {}, {Ipv4("192.0.2.9")}, {}}},
        {"only loopback and address-less devices",
         {{"lo", PCAP_IF_LOOPBACK, {{AF_INET, "127.0.0.1"}}}, {"eth1", 0, {kPacket}}},
         -7,
         {"Capture File"},
         {{}}},
        {"no devices at all", {}, -7, {"Capture File"}, {{}}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts the counts at zero for this case. The previous turn has already terminated its
        // list, so no handle still depends on the old values.
        m_fake = FakeLibpcap();
        Devices(c.devices);
        EXPECT_EQ(PcapInitialize(&m_lock), c.result);
        // Stops here on a mismatch, because the loop below uses these lengths as indexes and would
        // meet null interfaces in a shorter list.
        ASSERT_EQ(Names(), c.names);

        // The file interface is last: index 3 in the mixed case, index 0 when it stands alone.
        int32_t fileIndex = static_cast<int32_t>(c.names.size()) - 1;
        EXPECT_EQ(PcapGetFileInterfaceIndex(), fileIndex);
        EXPECT_EQ(PcapGetInterface(static_cast<uint32_t>(c.names.size())), nullptr);
        for (int32_t i = 0; i <= fileIndex; ++i)
        {
            quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(i));
            EXPECT_EQ(intf->m_index, i);
            EXPECT_EQ(intf->m_handle->GetIndex(), i);
            EXPECT_EQ(intf->m_ipv4Addresses, c.ipv4[static_cast<size_t>(i)]);
            EXPECT_EQ(intf->m_multicastSocket, -1);
            // Compares two truths: only the file interface has no libpcap device behind it.
            EXPECT_EQ(intf->m_pcapIf == nullptr, i == fileIndex);
            EXPECT_STREQ(intf->m_handle->GetDeviceName(), c.names[static_cast<size_t>(i)].c_str());
            // Live handles are prepared at start, the file interface's handle is not.
            EXPECT_EQ(intf->m_handle->GetPcap() != nullptr, i != fileIndex);
            EXPECT_FALSE(intf->m_handle->IsActive());
        }
        // Names without the file interface. In the last two cases this is empty, which makes the
        // checks below demand that no handle was created at all.
        std::vector<std::string> live(c.names.begin(), c.names.end() - 1);
        EXPECT_EQ(m_fake.created, live);
        EXPECT_EQ(m_fake.promisc, std::vector<int>(live.size(), 1));
        // Each live handle gets a read timeout of 10 ms, and none is set twice.
        EXPECT_EQ(m_fake.timeouts, std::vector<int>(live.size(), 10));
        PcapTerminate();
        // The index is -1 after the end, since 0 is a real index when the file interface is alone.
        EXPECT_EQ(PcapGetFileInterfaceIndex(), -1);
        EXPECT_EQ(m_fake.closed, static_cast<int>(live.size()));
    }
}

TEST_F(PcapIntfTest, FailuresToListOrCreateLeaveAnEmptyListAndLibpcapsText)
{
    m_fake.findResult = PCAP_ERROR;
    m_fake.findError = "cannot list devices";
    // Status -5 is the one whose text carries libpcap's own words: a fixed prefix, then what
    // FakeFindAllDevs wrote into the error buffer.
    EXPECT_EQ(PcapInitialize(&m_lock), -5);
    EXPECT_STREQ(PcapGetErrorMessage(), "PCAP error - cannot list devices");
    EXPECT_EQ(PcapGetFileInterfaceIndex(), -1);
    EXPECT_EQ(PcapGetInterface(0), nullptr);

    // The second live device cannot get a handle: the first one's is closed again.
    m_fake = FakeLibpcap();
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}},
             {"eth1", 0, {{AF_INET, "10.0.0.2"}}},
             {"eth2", 0, {{AF_INET, "10.0.0.3"}}}});
    // Preparation goes in list order: eth0 gets a handle, eth1 is refused, eth2 is never tried. So
    // only eth0 was created and one close undoes it.
    m_fake.failCreateFor = "eth1";
    EXPECT_EQ(PcapInitialize(&m_lock), -5);
    EXPECT_EQ(ResultToText(-5), "PCAP error - cannot create eth1");
    EXPECT_EQ(PcapGetInterface(0), nullptr);
    EXPECT_EQ(m_fake.created, std::vector<std::string>{"eth0"});
    EXPECT_EQ(m_fake.closed, 1);
}

TEST_F(PcapIntfTest, TerminateClosesEveryHandleAndNamesOutliveTheDeviceList)
{
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}},
             {"eth1", 0, {{AF_INET, "10.0.0.2"}}},
             {"eth2", 0, {{AF_INET6, "2001:db8::2"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapIntf* eth0 = PcapGetInterface(0);
    quorvPcapIntf* file = PcapGetInterface(static_cast<uint32_t>(PcapGetFileInterfaceIndex()));

    // Puts the handles into four different states before Terminate: eth0 active, eth1 failed, eth2
    // prepared, the file handle open.
    ASSERT_EQ(eth0->m_handle->Activate(), 1);
    // Only after eth0 has been activated, because the scripted result holds for every handle.
    m_fake.activateResult = PCAP_ERROR_IFACE_NOT_UP;
    ASSERT_EQ(PcapGetInterface(1)->m_handle->Activate(), -9);
    // eth2 stays merely prepared; the file interface holds an open capture file.
    file->m_handle->AttachCaptureFile(FakeCreate("file", PcapGetErrorBuffer()));
    EXPECT_TRUE(file->m_handle->IsActive());

    // Someone still holds every handle and the first interface past the end of the list, so
    // only Terminate itself can have closed them.
    std::vector<quorvPcapHandle*> handles;
    for (uint32_t i = 0; PcapGetInterface(i); ++i)
    {
        handles.push_back(PcapGetInterface(i)->m_handle);
        handles.back()->AddRef();
    }
    eth0->AddRef();

    PcapTerminate();
    EXPECT_EQ(m_fake.closed, 4) << "active, failed, prepared and file handles are all closed";
    EXPECT_EQ(PcapGetInterface(0), nullptr);
    // The pointer into the device list must be cleared, as the list has been freed, while the name
    // has to survive as the interface's own copy.
    EXPECT_EQ(eth0->m_pcapIf, nullptr);
    EXPECT_EQ(eth0->m_name, "eth0");
    EXPECT_STREQ(handles[0]->GetDeviceName(), "eth0");
    EXPECT_STREQ(handles[3]->GetDeviceName(), "Capture File");
    for (quorvPcapHandle* handle : handles)
    {
        EXPECT_EQ(handle->GetPcap(), nullptr);
        // Gives back the reference taken before Terminate; the handle may be gone after this.
        handle->Release();
    }
    eth0->Release();
}

// ---------------------------------------------------------------------------------------------
// Activation

TEST_F(PcapIntfTest, ActivationResultsMapToStatusCodes)
{
    struct Case
    {
        int libpcap;
        int32_t result;
    };
    // Zero and all the positive warnings count as success. Both kinds of missing permission share
    // -2, and codes without a status of their own, the made-up -100 among them, end as -12.
    const Case cases[] = {
        {0, 1},
        {PCAP_WARNING, 1},
        {PCAP_WARNING_PROMISC_NOTSUP, 1},
        {PCAP_WARNING_TSTAMP_TYPE_NOTSUP, 1},
        {PCAP_ERROR, -5},
        {PCAP_ERROR_BREAK, -12},
        {PCAP_ERROR_NOT_ACTIVATED, -12},
        {PCAP_ERROR_ACTIVATED, -10},
        {PCAP_ERROR_NO_SUCH_DEVICE, -8},
        {PCAP_ERROR_RFMON_NOTSUP, -4},
        {PCAP_ERROR_NOT_RFMON, -12},
        {PCAP_ERROR_PERM_DENIED, -2},
        {PCAP_ERROR_IFACE_NOT_UP, -9},
        {PCAP_ERROR_CANTSET_TSTAMP_TYPE, -12},
        {PCAP_ERROR_PROMISC_PERM_DENIED, -2},
        {PCAP_ERROR_TSTAMP_PRECISION_NOTSUP, -12},
        {-100, -12},
    };

    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;

    // Number of cases begun. The first Prepare reuses the handle made at start, so one has been
    // created and none closed; the second closes that one and creates another, giving two and one.
    // In general the created count is one ahead of the closed count.
    int cycles = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.libpcap);
        // Every case starts from a fresh handle; Prepare closes the one before it, unless that
        // is the untouched one made at start.
        ASSERT_EQ(handle->Prepare(), 1);
        EXPECT_EQ(m_fake.closed, cycles);
        EXPECT_EQ(m_fake.created.size(), static_cast<size_t>(cycles + 1));
        ++cycles;
        m_fake.activateResult = c.libpcap;
        // Cleared for each case so that the checks below see only this activation's calls.
        m_fake.compileCalls = m_fake.setfilterCalls = m_fake.freecodeCalls = 0;
        m_fake.compiledText.clear();
        // A different text in each case, so that words left over from an earlier failure cannot
        // satisfy the comparison.
        m_fake.handleError = "handle error " + std::to_string(c.libpcap);
        // A marker that a successful activation must leave in place, also when libpcap returned a
        // warning.
        PcapSetErrorText("untouched");

        EXPECT_EQ(handle->Activate(), c.result);
        EXPECT_EQ(handle->IsActive(), c.result == 1);
        EXPECT_NE(handle->GetPcap(), nullptr) << "a failed activation keeps the handle until it is replaced";
        if (c.result == 1)
        {
            EXPECT_EQ(m_fake.compiledText, QUORV_CAPTURE_FILTER);
            EXPECT_EQ(m_fake.compiledOptimize, 1);
            // The all-ones value is PCAP_NETMASK_UNKNOWN, as the filter does not depend on the
            // interface's netmask.
            EXPECT_EQ(m_fake.compiledNetmask, 0xFFFFFFFFu);
            EXPECT_EQ(m_fake.setfilterCalls, 1);
            EXPECT_EQ(m_fake.freecodeCalls, 1);
        }
        else
            EXPECT_EQ(m_fake.compileCalls, 0);
        // A failure leaves libpcap's words for the window: the status's text with the handle's.
        if (c.result == -5)
            EXPECT_EQ(ResultToText(-5), "PCAP error - handle error -1");
        else if (c.result == 1)
            EXPECT_STREQ(PcapGetErrorBuffer(), "untouched");
        else
            EXPECT_EQ(std::string(PcapGetErrorBuffer()),
                      std::string(pcap_statustostr(c.libpcap)) + " (" + m_fake.handleError + ")");
    }
}

TEST_F(PcapIntfTest, FilterFailuresAndMissingHandleFailActivation)
{
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;

    // The activation itself succeeds here and the compile step fails. The filter must then not be
    // set, and since the total of frees is still 1 after the second half, a failed compile is not
    // followed by a free either.
    m_fake.compileResult = PCAP_ERROR;
    m_fake.handleError = "syntax error";
    EXPECT_EQ(handle->Activate(), -5);
    EXPECT_EQ(ResultToText(-5), "PCAP error - syntax error");
    EXPECT_FALSE(handle->IsActive());
    EXPECT_EQ(m_fake.setfilterCalls, 0);

    // A handle whose activation failed is kept, so a new one is needed before the next attempt.
    ASSERT_EQ(handle->Prepare(), 1);
    m_fake.compileResult = 0;
    m_fake.setfilterResult = PCAP_ERROR;
    m_fake.handleError = "cannot attach filter";
    EXPECT_EQ(handle->Activate(), -5);
    EXPECT_EQ(ResultToText(-5), "PCAP error - cannot attach filter");
    EXPECT_FALSE(handle->IsActive());
    EXPECT_EQ(m_fake.freecodeCalls, 1) << "the compiled program is freed on failure too";

    // A handle closed before its thread came to activate it.
    handle->Close();
    // Remembers the count to show that Activate on a closed handle answers -10 without calling
    // into libpcap.
    int calls = m_fake.activateCalls;
    EXPECT_EQ(handle->Activate(), -10);
    EXPECT_EQ(m_fake.activateCalls, calls);
}

// A capture thread's failed activation must not rewrite the text of the window thread's own
// failure, which it may be about to show.
TEST_F(PcapIntfTest, ErrorTextBelongsToTheThreadWhoseCallFailed)
{
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;
    // Sets the text on the test's own thread, which plays the window thread here.
    PcapSetErrorText("the window's own failure");

    m_fake.activateResult = PCAP_ERROR;
    m_fake.handleError = "the capture thread's failure";
    std::string captureText;
    std::thread capture(
        [&]
        {
            EXPECT_EQ(handle->Activate(), -5);
            // Turned into text inside the thread: after the join this thread would read its own
            // text instead.
            captureText = std::string(ResultToText(-5).utf8_str());
        });
    capture.join();
    EXPECT_EQ(captureText, "PCAP error - the capture thread's failure");
    EXPECT_EQ(ResultToText(-5), "PCAP error - the window's own failure");
}

// Close lets the model lock go once while it waits; a caller that holds it too would keep the
// thread from leaving, wait the full second and hand a running handle over. Debug builds refuse.
TEST_F(PcapIntfTest, CloseUnderTheModelLockIsRefused)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the refusal is an assertion";
#endif
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style each EXPECT_DEATH starts the program anew and runs this test from
    // its beginning, so the setup from here on is repeated in the dying process too.
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;
    ASSERT_EQ(handle->Activate(), 1);
    // This thread stands in for the capture thread inside its loop.
    pcap_t* pcap = handle->EnterCaptureLoop();
    // A thread must count as being in the loop, since Close has something to wait for only then.
    ASSERT_NE(pcap, nullptr);

    // Holds the lock once and then twice, as the recursive lock allows. These bodies run only in
    // the process that is expected to die, so this one never keeps the lock.
    const std::function<void()> holders[] = {
        [this, handle]
        {
            quorvLocker locker(&m_lock);
            handle->Close();
        },
        [this, handle]
        {
            quorvLocker locker(&m_lock);
            m_lock.Lock();
            handle->Close();
        },
    };
    for (const std::function<void()>& closeUnderLock : holders)
        EXPECT_DEATH(closeUnderLock(), "model lock");

    // Leaving the loop first lets the Close below finish at once and close the handle itself.
    handle->LeaveCaptureLoop(pcap);
    handle->Close();
    EXPECT_EQ(m_fake.closed, 1);
}

TEST(PcapCaptureFilter, TextCompilesAndAdmitsPtpOnly)
{
    // Pins the exact text, so that a change to the filter has to be made here knowingly as well.
    EXPECT_STREQ(QUORV_CAPTURE_FILTER,
                 "ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320 or "
                 "(vlan && (ether proto 0x88f7 or ether proto 0x892f or udp portrange 319-320))");

    // A dead handle lets the real compiler run with no device and no privileges. The link type
    // matters, since it fixes the offsets the compiled program reads.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    ASSERT_NE(dead, nullptr);
    struct bpf_program program;
    ASSERT_EQ(pcap_compile(dead, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN), 0)
        << pcap_geterr(dead);

    // Ethernet header, then an optional VLAN tag, then either a PTP payload or IPv4/UDP.
    auto frame = [](bool vlan, uint16_t etherType, uint8_t ipProtocol, uint16_t port)
    {
        std::vector<uint8_t> f;
        // Room for the whole frame up front: growing from 12 bytes makes GCC 12 see a copy out of
        // bounds that is not there (-Warray-bounds at -O2).
        f.reserve(64);
        // Destination and source MAC address, six bytes each.
        f.assign(12, 0x02);
        if (vlan)
            f.insert(f.end(), {0x81, 0x00, 0x00, 0x05});
        f.push_back(static_cast<uint8_t>(etherType >> 8));
        f.push_back(static_cast<uint8_t>(etherType));
        // Only IPv4 frames get the IP and transport headers; for other EtherTypes the protocol and
        // port arguments go unused.
        if (etherType == 0x0800)
        {
            // A header of five words (0x45) with total length 48: 20 bytes of IP, 8 of UDP and 20
            // of payload. The destination is 224.0.1.129. The checksum stays zero, as the filter
            // does not look at it.
            uint8_t ip[20] = {0x45, 0, 0,  48, 0, 0, 0x40, 0, 64, ipProtocol,
                              0,    0, 10, 0,  0, 1, 224,  0, 1,  129};
            f.insert(f.end(), ip, ip + 20);
            // Source port 0x9C40 is 40000, well outside 319-320, so the destination port alone
            // decides.
            uint8_t l4[8] = {0x9C, 0x40, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 28,
                             0,    0};
            f.insert(f.end(), l4, l4 + 8);
        }
        // Leaves at least 20 bytes of payload and fills up to 64. An untagged UDP frame has 14 +
        // 20 + 8 = 42 bytes, then 62, and ends at 64; a tagged one ends at 66.
        f.resize(std::max<size_t>(f.size() + 20, 64), 0);
        return f;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool admitted;
    };
    const Case cases[] = {
        {"PTP over Ethernet", frame(false, 0x88F7, 0, 0), true},
        {"HSR-tagged", frame(false, 0x892F, 0, 0), true},
        {"UDP event port", frame(false, 0x0800, 17, 319), true},
        {"UDP general port", frame(false, 0x0800, 17, 320), true},
        {"VLAN PTP over Ethernet", frame(true, 0x88F7, 0, 0), true},
        {"VLAN UDP general port", frame(true, 0x0800, 17, 320), true},
        {"UDP port 321", frame(false, 0x0800, 17, 321), false},
        {"TCP port 319", frame(false, 0x0800, 6, 319), false},
        {"ARP", frame(false, 0x0806, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        struct pcap_pkthdr header = {};
        // Equal lengths tell the filter that the frame was captured whole.
        header.caplen = header.len = static_cast<bpf_u_int32>(c.bytes.size());
        // The filter returns 0 for a refusal and a nonzero byte count for a match, hence the
        // comparison with 0 before comparing with a bool.
        EXPECT_EQ(pcap_offline_filter(&program, &header, c.bytes.data()) != 0, c.admitted) << c.what;
    }
    pcap_freecode(&program);
    pcap_close(dead);
}

// The file filter's own test of a frame answers as libpcap's interpreter running the compiled
// filter does: on frames of every layout the filter tells apart, each cut to every length (a field
// past the captured bytes refuses the frame), and on copies with the bytes the filter reads set to
// values near its limits. A refusal for want of bytes is told apart from one the bytes decide.
TEST(PcapCaptureFilter, FileFilterAnswersAsTheCompiledFilter)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    ASSERT_NE(dead, nullptr);
    struct bpf_program program;
    ASSERT_EQ(pcap_compile(dead, &program, QUORV_CAPTURE_FILTER, 1, PCAP_NETMASK_UNKNOWN), 0)
        << pcap_geterr(dead);

    // Tag: 0 none, else the VLAN EtherType. IPv4 with a header of ihl words, or IPv6.
    auto frame = [](uint16_t tag, uint16_t etherType, uint8_t protocol, uint16_t source, uint16_t destination,
                    uint8_t ihl, uint16_t fragment)
    {
        std::vector<uint8_t> f;
        f.reserve(128);
        f.assign(12, 0x02);
        if (tag)
            f.insert(f.end(), {uint8_t(tag >> 8), uint8_t(tag), 0x00, 0x05});
        f.insert(f.end(), {uint8_t(etherType >> 8), uint8_t(etherType)});
        if (etherType == 0x0800)
        {
            // With ihl 0 this is empty and the port bytes follow the EtherType directly.
            std::vector<uint8_t> ip(size_t(ihl) * 4, 0);
            // A shorter header gets only its first byte, so the frame with ihl 4 carries protocol
            // 0 rather than the one asked for.
            if (ip.size() >= 20)
            {
                ip[6] = uint8_t(fragment >> 8);
                ip[7] = uint8_t(fragment);
                ip[9] = protocol;
            }
            if (!ip.empty())
                ip[0] = uint8_t(0x40 | ihl);
            f.insert(f.end(), ip.begin(), ip.end());
        }
        else if (etherType == 0x86DD)
        {
            // The IPv6 header has a fixed 40 bytes with the next-header value at byte 6; ihl and
            // fragment have no effect here.
            std::vector<uint8_t> ip(40, 0);
            ip[0] = 0x60;
            ip[6] = protocol;
            f.insert(f.end(), ip.begin(), ip.end());
        }
        // The first eight transport bytes: both ports, a length of 28 and a zero checksum.
        f.insert(f.end(), {uint8_t(source >> 8), uint8_t(source), uint8_t(destination >> 8), uint8_t(destination),
                           0, 28, 0, 0});
        f.resize(f.size() + 24, 0x11);
        return f;
    };
    // For each of the five tag values there are 4 plain EtherTypes, 64 port combinations, 4 header
    // lengths and 5 fragment words: 77 layouts, 385 frames in all.
    std::vector<std::vector<uint8_t>> frames;
    for (uint16_t tag : {0, 0x8100, 0x88A8, 0x9100, 0x8200})
    {
        // EtherType 0x8100 behind a VLAN tag gives the start of a doubly tagged frame.
        for (uint16_t etherType : {0x88F7, 0x892F, 0x0806, 0x8100})
            frames.push_back(frame(tag, etherType, 0, 0, 0, 5, 0));
        // Ports 318 to 321 cover both limits of the range and the neighbour beyond each. Source
        // and destination vary independently, since a match on either one is enough.
        for (uint16_t etherType : {0x0800, 0x86DD})
            for (uint8_t protocol : {17, 6})
                for (uint16_t source : {318, 319, 320, 321})
                    for (uint16_t destination : {318, 319, 320, 321})
                        frames.push_back(frame(tag, etherType, protocol, source, destination, 5, 0));
        // Other header lengths move the ports: 6 words put them 24 bytes after the EtherType, 15
        // words 60 bytes. With ihl 0 the port bytes are read as the IP header itself: its length
        // is 0, its protocol byte falls on the 0x11 fill, which is 17 for UDP, and ports 9 and 320
        // stand at its bytes 0 to 3.
        for (uint8_t ihl : {0, 4, 6, 15})
            frames.push_back(frame(tag, 0x0800, 17, 9, 320, ihl, 0));
        // The low 13 bits are the fragment offset. 0x4000 (don't fragment) and 0x2000 (more
        // follow, offset 0) still have the ports in this packet; the other three are later
        // fragments, where those bytes are mere data.
        for (uint16_t fragment : {0x4000, 0x2000, 0x0001, 0x1FFF, 0x2001})
            frames.push_back(frame(tag, 0x0800, 17, 319, 319, 5, fragment));
    }

    auto hex = [](const std::vector<uint8_t>& bytes)
    {
        std::string text;
        char digits[4];
        for (uint8_t byte : bytes)
        {
            snprintf(digits, sizeof(digits), "%02x", byte);
            text += digits;
        }
        return text;
    };
    size_t compared = 0, admitted = 0;
    // Returns a bool instead of asserting, so that the caller can stop the test and print the
    // frame.
    auto compare = [&](const std::vector<uint8_t>& bytes, uint32_t caplen)
    {
        struct pcap_pkthdr header = {};
        // Only caplen shrinks; len keeps the whole frame's size, as in a capture with a short
        // snapshot length.
        header.caplen = caplen;
        header.len = uint32_t(bytes.size());
        const bool expected = pcap_offline_filter(&program, &header, bytes.data()) != 0;
        admitted += expected;
        ++compared;
        // A refusal told as the record's end is one that more of the frame's bytes could turn;
        // any other answer stays when the whole frame is there.
        const quorvFileFilterAnswer answer = PcapFileFilterAnswer(bytes.data(), caplen);
        const quorvFileFilterAnswer whole = PcapFileFilterAnswer(bytes.data(), uint32_t(bytes.size()));
        // The conditional yields true for a mismatch. An answer of cutOff is wrong if libpcap
        // admits the frame; any other answer is wrong if the whole frame would be answered
        // differently.
        if (answer == quorvFileFilterAnswer::cutOff ? expected : answer != whole)
            return false;
        return PcapFileFilterAdmits(bytes.data(), caplen) == expected;
    };
    // Runs from no bytes at all up to and including the full length.
    for (const std::vector<uint8_t>& bytes : frames)
        for (uint32_t caplen = 0; caplen <= bytes.size(); ++caplen)
            ASSERT_TRUE(compare(bytes, caplen)) << "frame of " << bytes.size() << " bytes cut to " << caplen
                                                << ": " << hex(bytes);

    // The offsets the filter reads (plain and behind a tag), each set to values at the limits.
    std::mt19937 random(1588);
    const uint8_t values[] = {0x00, 0x01, 0x11, 0x13, 0x1F, 0x20, 0x3F, 0x40, 0x41, 0x45, 0x4F,
                              0x81, 0x86, 0x88, 0x89, 0x91, 0xA8, 0xDD, 0xF7, 0x2F, 0xFF, 0x06};
    // Plain frames have the EtherType at 12, the IPv4 fragment word at 20 and the protocol at 23
    // (14 + 9); behind a tag each lies four bytes later. The ports start at 34 for a 20-byte IPv4
    // header and at 54 for IPv6, or at 38 and 58 behind a tag.
    const uint8_t offsets[] = {12, 13, 14, 16, 17, 18, 20, 21, 23, 24, 25, 27, 34, 35, 36, 37, 38, 39,
                               40, 41, 42, 43, 54, 55, 56, 57, 58, 59, 60, 61, 70, 71, 72, 73, 74, 75};
    // The generator has a fixed seed and its raw output is reduced with %, not through a library
    // distribution, so each run tries the same frames and a failure can be repeated.
    for (int i = 0; i < 20000; ++i)
    {
        std::vector<uint8_t> bytes = frames[random() % frames.size()];
        // One to three changes; two may hit the same offset, and then the later one wins.
        for (int changes = 1 + int(random() % 3); changes > 0; --changes)
        {
            const uint8_t offset = offsets[random() % sizeof(offsets)];
            // Needed because the shortest frames have only 46 bytes (14 + 8 + 24), while the
            // offsets go up to 75.
            if (offset < bytes.size())
                bytes[offset] = values[random() % sizeof(values)];
        }
        // Three frames in four stay whole. The rest are cut to a random length, where the + 1
        // makes the full length possible too.
        const uint32_t caplen = random() % 4 ? uint32_t(bytes.size()) : uint32_t(random() % (bytes.size() + 1));
        ASSERT_TRUE(compare(bytes, caplen)) << "cut to " << caplen << ": " << hex(bytes);
    }
    // Both answers came up often enough for the comparison to mean something.
    EXPECT_GT(admitted, compared / 10);
    EXPECT_LT(admitted, compared - compared / 10);
    pcap_freecode(&program);
    pcap_close(dead);
}

// ---------------------------------------------------------------------------------------------
// Close and the capture thread

// What a capture thread does with a fake handle: one simulated read per loop turn, each ending
// when Close breaks it (or, for a thread that hangs, when the test lets it go).
void FakeCaptureThread(quorvPcapHandle* handle, std::shared_future<void> hang, std::atomic<bool>* entered)
{
    // The entered flag is set after this call, so a test that has seen it knows that the handle
    // already counts as running.
    pcap_t* pcap = handle->EnterCaptureLoop();
    *entered = true;
    // Asks about this thread's own pcap, not about whatever the handle holds now. That is how an
    // abandoned thread learns that its run is over.
    while (pcap && handle->ContinueCaptureLoop(pcap))
    {
        FakePcap* fake = AsFake(pcap);
        // Brackets the simulated read, so that FakeClose can tell whether it would free the handle
        // under this thread.
        ++fake->readers;
        // A valid future means a thread that ignores the break. The 20 s limit keeps a failing
        // test from blocking for good; without a future the thread polls the break flag for about
        // 5 s.
        if (hang.valid())
            hang.wait_for(20s);
        else
            for (int i = 0; i < 5000 && !fake->broken; ++i)
                std::this_thread::sleep_for(1ms);
        fake->broken = false;
        // Must follow the last write to the fake, since a zero count says that the thread no
        // longer touches it.
        --fake->readers;
    }
    if (pcap)
        handle->LeaveCaptureLoop(pcap);
}

TEST_F(PcapIntfTest, CloseBreaksTheLoopAndClosesOnceTheThreadHasLeft)
{
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;
    ASSERT_EQ(handle->Activate(), 1);

    std::atomic<bool> entered{false};
    // The empty future selects the thread that obeys the break.
    std::thread thread(FakeCaptureThread, handle, std::shared_future<void>(), &entered);
    while (!entered)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(handle->IsRunning());
    EXPECT_EQ(handle->EnterCaptureLoop(), nullptr) << "one thread per handle";

    auto start = std::chrono::steady_clock::now();
    handle->Close();
    // Close waits up to a second for the thread, so less than 900 ms proves that the break ended
    // the read, not the time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    thread.join();
    EXPECT_EQ(m_fake.closed, 1);
    EXPECT_EQ(m_fake.closedWhileRead, 0);
    EXPECT_FALSE(handle->IsRunning());
    EXPECT_EQ(handle->GetPcap(), nullptr);
}

TEST_F(PcapIntfTest, CloseHandsTheHandleToAThreadThatDoesNotLeave)
{
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    ASSERT_EQ(PcapInitialize(&m_lock), 1);
    quorvPcapHandle* handle = PcapGetInterface(0)->m_handle;
    ASSERT_EQ(handle->Activate(), 1);
    // Kept because the handle gives up this pointer when Close runs out of patience; the test
    // needs it to speak for the old thread.
    pcap_t* first = handle->GetPcap();

    std::promise<void> release;
    std::atomic<bool> entered{false};
    std::thread stuck(FakeCaptureThread, handle, release.get_future().share(), &entered);
    while (!entered)
        std::this_thread::sleep_for(1ms);

    auto start = std::chrono::steady_clock::now();
    handle->Close();
    // Close has to wait its full second before it gives the handle up to the thread.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_EQ(m_fake.closed, 0) << "the handle the thread still reads must not be freed";
    EXPECT_EQ(handle->GetPcap(), nullptr);
    EXPECT_FALSE(handle->IsRunning());

    // The next capture prepares and reads a new handle while the old thread still hangs.
    ASSERT_EQ(handle->Prepare(), 1);
    ASSERT_EQ(handle->Activate(), 1);
    // The test's own thread becomes the new runner, while the stuck one still believes in the
    // first pcap.
    pcap_t* second = handle->EnterCaptureLoop();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The handle is running again, but with another pcap, so the old thread must be told to stop.
    EXPECT_FALSE(handle->ContinueCaptureLoop(first));

    // Ends the simulated read well before its 20 s limit.
    release.set_value();
    stuck.join();
    EXPECT_EQ(m_fake.closed, 1) << "the old thread closed its own handle on leaving";
    EXPECT_EQ(m_fake.closedWhileRead, 0);
    EXPECT_TRUE(handle->IsRunning()) << "the old thread must not end the new one's run";
    EXPECT_EQ(handle->GetPcap(), second);

    handle->LeaveCaptureLoop(second);
    EXPECT_FALSE(handle->IsRunning());
    handle->Close();
    // One close by the old thread on leaving, one by Close here.
    EXPECT_EQ(m_fake.closed, 2);
}

TEST_F(PcapIntfTest, LogLinesOfAHandle)
{
    quorvtest::ScopedTempDir tmp;
    LogInit(QUORV_LOG_DEBUG, "log.txt");
    // This list is never taken, as the handle below is built directly from a name; TearDown frees
    // it.
    Devices({{"eth0", 0, {{AF_INET, "10.0.0.1"}}}});
    quorvPcapHandle* handle = new quorvPcapHandle(&m_lock, "eth0", 0);
    handle->Close(); // never opened: nothing happens, nothing is written
    ASSERT_EQ(handle->Prepare(), 1);
    m_fake.activateResult = PCAP_ERROR_IFACE_NOT_UP;
    EXPECT_EQ(handle->Activate(), -9);
    handle->Close();
    handle->Release();
    LogRelease();

    std::vector<std::string> texts;
    // Drops each line's start up to the first comma, leaving the level and the message to compare.
    for (const std::string& line : quorvtest::ReadLines(tmp.File(quorvtest::ProgramTempName() + "/log.txt")))
        texts.push_back(std::regex_replace(line, std::regex("^[^,]*, "), ""));
    // Also shows that the Close before the first Prepare wrote nothing, since the list starts with
    // the preparation.
    const std::vector<std::string> expected = {
        "DEBUG - PCAP handle preparation for eth0 started",
        "INFO - PCAP handle preparation for eth0 successful",
        "DEBUG - PCAP handle activation for eth0 started",
        "ERROR - PCAP handle activation: Interface is not up",
        "INFO - PCAP handle for eth0 closed",
    };
    EXPECT_EQ(texts, expected);
}

// ---------------------------------------------------------------------------------------------
// Real interfaces, each test inside a network namespace of its own.

int g_skipPipe = -1;

// Ends the namespace child as skipped, with the reason shown by the parent.
[[noreturn]] void SkipNetns(const std::string& reason)
{
    // The reason goes out before the exit, for the parent to read once the child has ended. If it
    // cannot be written, 78 makes the parent report a failure instead of an unexplained skip.
    if (write(g_skipPipe, reason.data(), reason.size()) < 0)
        _exit(78);
    // 77 is the status the parent takes as skipped. _exit keeps the child from running the exit
    // handlers it inherited from the test program.
    _exit(77);
}

// Returns the raw status of system(), so only the comparison with 0 has a meaning: the command ran
// and succeeded. Its output is thrown away.
int Shell(const std::string& command)
{
    std::string quiet = command + " >/dev/null 2>&1";
    return system(quiet.c_str());
}

// Runs body in a forked child that has moved into a new, empty network namespace, so nothing it
// opens or joins reaches this machine's interfaces. Returns the reason when it had to skip.
std::string RunInPrivateNetns(const std::function<void()>& body)
{
    if (geteuid() != 0)
        return "needs root to make a network namespace";
    // Carries the reason for a skip from the child to the parent, who share no memory after the
    // fork.
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    // Output still buffered would be copied into the child and printed twice, since the child
    // flushes its streams as well.
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0)
        return "cannot fork";
    if (child == 0)
    {
        close(fds[0]);
        g_skipPipe = fds[1];
        // From here on the child sees only a loopback interface, which is still down.
        if (unshare(CLONE_NEWNET) != 0)
            SkipNetns(std::string("cannot make a network namespace: ") + strerror(errno));
        // Brings loopback up and at the same time finds out whether the ip tool can be used at
        // all.
        if (Shell("ip link set lo up") != 0)
            SkipNetns("the ip tool (iproute2) does not work here");
        // Undoes any fake table inherited through the fork, so the body talks to real libpcap.
        PcapSetApi(nullptr);
        body();
        fflush(stdout);
        fflush(stderr);
        // Failures recorded in the child stay in its copy of the test state, so the exit status
        // has to report them. An ASSERT in the body ends only the body and still reaches this
        // line.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // As long as the parent kept a write end open, the read below would block when the child wrote
    // nothing.
    close(fds[1]);

    int status = 0;
    bool ended = false;
    // Polls without blocking so that the time limit can take effect: 12000 turns of 10 ms.
    for (int waited = 0; waited < 120000 && !ended; waited += 10)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            ended = true;
        else
            std::this_thread::sleep_for(10ms);
    }
    if (!ended)
    {
        // The second wait collects the killed child, which would otherwise remain as a zombie.
        // Since ended stays false, it cannot be taken for a skip.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the namespace child did not finish within 120 s";
    }
    // The reason is still in the pipe after the child has gone. One byte is left unread so that
    // the zeroed buffer stays terminated.
    char reason[512] = {};
    ssize_t got = read(fds[0], reason, sizeof(reason) - 1);
    close(fds[0]);
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return got > 0 ? std::string(reason, static_cast<size_t>(got)) : "skipped";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "namespace child failed (status " << status << ")";
    return "";
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself. It is variadic since the preprocessor splits a lambda at commas outside parentheses,
// such as those in a capture list or a braced initializer. The do-while makes it one statement.
#define QUORV_IN_PRIVATE_NETNS(...)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        std::string skipped = RunInPrivateNetns(__VA_ARGS__);                                                \
        if (!skipped.empty())                                                                                \
            GTEST_SKIP() << "Skipped: " << skipped;                                                          \
    } while (0)

// An interface that exists and stays down: a dummy where the kernel has them, else one end of a
// veth pair.
void MakeDownInterface(const char* name)
{
    if (Shell(std::string("ip link add ") + name + " type dummy") == 0)
        return;
    // The peer's name is the given one with a p added, qd0p for qd0. Neither end is brought up.
    if (Shell(std::string("ip link add ") + name + " type veth peer name " + name + "p") != 0)
        SkipNetns("neither dummy nor veth interfaces can be made");
}

// A veth pair, both ends up, the first with the given IPv4 addresses.
void MakeLiveVeth(const char* name, const char* peer, const std::vector<const char*>& addresses)
{
    if (Shell(std::string("ip link add ") + name + " type veth peer name " + peer) != 0)
        SkipNetns("veth interfaces cannot be made");
    for (const char* address : addresses)
        ASSERT_EQ(Shell(std::string("ip addr add ") + address + " dev " + name), 0) << address;
    // Both ends are needed: a veth has no carrier until its peer is up too.
    ASSERT_EQ(Shell(std::string("ip link set ") + name + " up"), 0);
    ASSERT_EQ(Shell(std::string("ip link set ") + peer + " up"), 0);
}

// The multicast groups /proc/net/igmp lists for a device, as the kernel prints them (hex).
std::vector<std::string> IgmpGroups(const std::string& device)
{
    // A line starting with an index names a device; the indented lines after it list that device's
    // groups. The flag remembers whether the last such line named the wanted one, so groups of
    // other devices are passed over.
    std::vector<std::string> groups;
    bool inDevice = false;
    for (const std::string& line : quorvtest::ReadLines("/proc/net/igmp"))
    {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(^\d+\s+(\S+)\s*:)")))
            inDevice = m[1] == device;
        else if (inDevice && std::regex_search(line, m, std::regex(R"(^\s+([0-9A-F]{8})\s)")))
            groups.push_back(m[1]);
    }
    return groups;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// True when /proc/net/udp lists a socket bound to this local port.
bool UdpPortBound(unsigned port)
{
    // The kernel prints address and port as hex joined by a colon, so port 320 is looked for as
    // ":0140" at the end of the field.
    char wanted[8];
    snprintf(wanted, sizeof(wanted), ":%04X", port);
    for (const std::string& line : quorvtest::ReadLines("/proc/net/udp"))
    {
        std::istringstream fields(line);
        std::string slot, local;
        // The second field is the local address; the first is only the slot number.
        fields >> slot >> local;
        // The length is tested first, since size() - 5 would wrap around for a shorter field, such
        // as a missing one.
        if (local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0)
            return true;
    }
    return false;
}

// /proc/net/igmp prints each group as the host-order hex of its network-order value.
const char kPrimaryGroupHex[] = "810100E0";   // 224.0.1.129
// The bytes E0 00 00 6B, read as one little-endian number, print in this reversed order.
const char kPeerDelayGroupHex[] = "6B0000E0"; // 224.0.0.107

// Also counts the entries for the directory itself and its parent, and the descriptor opendir
// uses, so the result is good only for comparing two calls.
int CountOpenFds()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// pcap_loop needs a callback; the test is about ending the loop, not about frames.
void NoopPacket(u_char*, const struct pcap_pkthdr*, const u_char*) {}

TEST(PcapIntfNetns, DownAndMissingDevicesFailActivation)
{
    QUORV_IN_PRIVATE_NETNS(
        []
        {
            MakeDownInterface("qd0");
            wxMutex lock(wxMUTEX_RECURSIVE);
            struct Case
            {
                const char* device;
                int32_t result;
                const char* text;
            };
            const Case cases[] = {{"qd0", -9, "Interface is not up"}, {"qnosuch0", -8, "No such device"}};
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.device);
                quorvPcapHandle* handle = new quorvPcapHandle(&lock, c.device, 0);
                // Preparing succeeds even for a name that does not exist; only activation finds
                // out about the device.
                ASSERT_EQ(handle->Prepare(), 1);
                int32_t result = handle->Activate();
                EXPECT_EQ(result, c.result);
                EXPECT_EQ(ResultToText(result), c.text);
                EXPECT_FALSE(handle->IsActive());
                // A handle that is not active lets no thread into its loop.
                EXPECT_EQ(handle->EnterCaptureLoop(), nullptr);
                handle->Close();
                handle->Release();
            }
        });
}

TEST(PcapIntfNetns, LiveHandleHoldsTheMulticastMembershipsWhileItRuns)
{
    QUORV_IN_PRIVATE_NETNS(
        []
        {
            // Two addresses, to show that both are listed and that the membership socket is bound
            // to the first.
            MakeLiveVeth("qv0", "qv1", {"192.0.2.1/24", "198.51.100.1/24"});
            // The peer has only an IPv6 address: listed, but never gets a membership socket.
            ASSERT_EQ(Shell("ip -6 addr add 2001:db8::2/64 dev qv1 nodad"), 0);

            wxMutex lock(wxMUTEX_RECURSIVE);
            ASSERT_EQ(PcapInitialize(&lock), 1);
            quorvPcapIntf* live = nullptr;
            quorvPcapIntf* ipv6Only = nullptr;
            for (uint32_t i = 0; PcapGetInterface(i); ++i)
            {
                if (PcapGetInterface(i)->m_name == "qv0")
                    live = PcapGetInterface(i);
                if (PcapGetInterface(i)->m_name == "qv1")
                    ipv6Only = PcapGetInterface(i);
            }
            ASSERT_NE(live, nullptr);
            ASSERT_NE(ipv6Only, nullptr);
            EXPECT_EQ(PcapGetInterface(static_cast<uint32_t>(PcapGetFileInterfaceIndex()))->m_name,
                      "Capture File");
            EXPECT_EQ(live->m_ipv4Addresses,
                      (std::vector<uint32_t>{Ipv4("192.0.2.1"), Ipv4("198.51.100.1")}));
            EXPECT_TRUE(ipv6Only->m_ipv4Addresses.empty());
            // With no IPv4 address to bind to, joining answers -1 and leaves the stored socket at
            // -1.
            EXPECT_EQ(ipv6Only->JoinMulticastGroups(), -1);
            EXPECT_EQ(ipv6Only->m_multicastSocket, -1);

            // The port follows from the interface index, which keeps the sockets of different
            // interfaces apart.
            const unsigned port = QUORV_MULTICAST_PORT_BASE + static_cast<unsigned>(live->m_index);
            // Checked beforehand, so that finding the port bound later proves the join did it.
            EXPECT_FALSE(UdpPortBound(port));

            // Stands in for the capture thread of a live interface.
            std::atomic<int32_t> activation{0};
            std::thread capture(
                [live, &activation]
                {
                    // Keeps the thread's own socket in a local, to close exactly that one at the
                    // end. The memberships are taken before activation and dropped after the loop
                    // has been left.
                    const int32_t membership = live->JoinMulticastGroups();
                    activation = live->m_handle->Activate();
                    // A thread whose activation failed skips the loop but still closes its socket.
                    pcap_t* pcap = activation == 1 ? live->m_handle->EnterCaptureLoop() : nullptr;
                    while (pcap && live->m_handle->ContinueCaptureLoop(pcap))
                        pcap_loop(pcap, 1, NoopPacket, nullptr);
                    if (pcap)
                        live->m_handle->LeaveCaptureLoop(pcap);
                    live->CloseMulticastSocket(membership);
                });
            // Two stages: the first waits until the activation has answered, the second waits for
            // the loop only if that answer was 1. A failed activation thus does not cost another
            // five seconds.
            for (int i = 0; i < 5000 && !live->m_handle->IsRunning() && activation == 0; ++i)
                std::this_thread::sleep_for(1ms);
            for (int i = 0; i < 5000 && !live->m_handle->IsRunning() && activation == 1; ++i)
                std::this_thread::sleep_for(1ms);
            EXPECT_EQ(activation, 1);
            EXPECT_TRUE(live->m_handle->IsRunning());

            int socketFd;
            {
                // The capture thread sets this field, so it is read under the model lock.
                quorvLocker locker(&lock);
                socketFd = live->m_multicastSocket;
            }
            ASSERT_GE(socketFd, 0);
            struct sockaddr_in bound = {};
            socklen_t length = sizeof(bound);
            ASSERT_EQ(getsockname(socketFd, reinterpret_cast<struct sockaddr*>(&bound), &length), 0);
            EXPECT_EQ(bound.sin_addr.s_addr, Ipv4("192.0.2.1")) << "bound to the first IPv4 address";
            EXPECT_EQ(ntohs(bound.sin_port), port);
            EXPECT_TRUE(UdpPortBound(port));
            std::vector<std::string> groups = IgmpGroups("qv0");
            EXPECT_TRUE(Contains(groups, kPrimaryGroupHex)) << "224.0.1.129 not joined";
            EXPECT_TRUE(Contains(groups, kPeerDelayGroupHex)) << "224.0.0.107 not joined";
            // The memberships belong to one interface; the other end of the pair must not gain
            // them.
            EXPECT_FALSE(Contains(IgmpGroups("qv1"), kPrimaryGroupHex));

            // pcap_loop waits for a frame that never comes: only the break ends it.
            auto start = std::chrono::steady_clock::now();
            live->m_handle->Close();
            EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
            // Close can return before the thread has dropped its membership, so the socket and
            // groups are checked only after the join.
            capture.join();
            EXPECT_EQ(live->m_multicastSocket, -1);
            EXPECT_FALSE(UdpPortBound(port));
            groups = IgmpGroups("qv0");
            EXPECT_FALSE(Contains(groups, kPrimaryGroupHex));
            EXPECT_FALSE(Contains(groups, kPeerDelayGroupHex));
            PcapTerminate();
        });
}

bool HoldsBothGroups(const std::string& device)
{
    std::vector<std::string> groups = IgmpGroups(device);
    return Contains(groups, kPrimaryGroupHex) && Contains(groups, kPeerDelayGroupHex);
}

// Not the opposite of HoldsBothGroups: a device holding just one of the two groups satisfies
// neither.
bool HoldsNoGroup(const std::string& device)
{
    std::vector<std::string> groups = IgmpGroups(device);
    return !Contains(groups, kPrimaryGroupHex) && !Contains(groups, kPeerDelayGroupHex);
}

// Returns null when no interface has the name. No reference is taken, so use the pointer only
// until PcapTerminate.
quorvPcapIntf* InterfaceNamed(const char* name)
{
    for (uint32_t i = 0; PcapGetInterface(i); ++i)
        if (PcapGetInterface(i)->m_name == name)
            return PcapGetInterface(i);
    return nullptr;
}

// The threads of a stopped capture and of the next one overlap on an interface: each has its own
// membership socket, and closing the older one leaves the newer one and its groups alone.
TEST(PcapIntfNetns, EachThreadClosesOnlyItsOwnMembershipSocket)
{
    QUORV_IN_PRIVATE_NETNS(
        []
        {
            MakeLiveVeth("qv0", "qv1", {"192.0.2.1/24"});
            wxMutex lock(wxMUTEX_RECURSIVE);
            ASSERT_EQ(PcapInitialize(&lock), 1);
            quorvPcapIntf* live = InterfaceNamed("qv0");
            ASSERT_NE(live, nullptr);
            const unsigned port = QUORV_MULTICAST_PORT_BASE + static_cast<unsigned>(live->m_index);

            const int32_t previous = live->JoinMulticastGroups();
            // The second join has to succeed on the same port while the first socket is still
            // open. From then on the interface's field names the newer one.
            const int32_t next = live->JoinMulticastGroups();
            ASSERT_GE(previous, 0);
            ASSERT_GE(next, 0);
            EXPECT_NE(previous, next);
            EXPECT_EQ(live->m_multicastSocket, next);

            live->CloseMulticastSocket(previous);
            // fcntl fails with -1 on a closed descriptor, so this asks the kernel directly whether
            // the newer socket survived.
            EXPECT_GE(fcntl(next, F_GETFD), 0) << "the newer socket was closed";
            EXPECT_EQ(live->m_multicastSocket, next);
            EXPECT_TRUE(UdpPortBound(port));
            EXPECT_TRUE(HoldsBothGroups("qv0"));

            // The field goes back to -1 only when the socket it names is the one being closed.
            live->CloseMulticastSocket(next);
            EXPECT_EQ(live->m_multicastSocket, -1);
            EXPECT_FALSE(UdpPortBound(port));
            EXPECT_TRUE(HoldsNoGroup("qv0"));
            PcapTerminate();
        });
}

// Frames the capture threads handed on. The first one takes long and lets go of the model lock
// meanwhile, so that a stop gives up waiting for its thread and leaves it to finish on its own.
std::atomic<int> g_framesSeen{0};
// Longer than the second Close waits for a thread, so a stop gives up about halfway through the
// frame.
constexpr auto kLongFrame = 2000ms;

void FirstFrameTakesLong(u_char* user, const struct pcap_pkthdr*, const u_char*)
{
    // The increment is atomic and yields the old value, so exactly one frame sees 0 and goes on to
    // the long part.
    if (g_framesSeen++ != 0)
        return;
    wxMutex* lock = reinterpret_cast<quorvPcapIntf*>(user)->GetLock();
    // Requires that the calling thread holds the model lock exactly once. Without the release the
    // window side could not get on with its stop while this frame lasts.
    lock->Unlock();
    std::this_thread::sleep_for(kLongFrame);
    // The caller expects to hold the lock again when the handler returns.
    lock->Lock();
}

// Sends one PTP-port datagram to the primary group out of the interface with this address;
// libpcap sees it leave.
void SendPtpDatagram(const char* fromAddress)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    struct in_addr from;
    from.s_addr = Ipv4(fromAddress);
    // Chooses the outgoing interface by its address, so the datagram does not depend on a
    // multicast route in the fresh namespace.
    EXPECT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &from, sizeof(from)), 0);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    // Port 320 lies in the range the capture filter admits, so the frame reaches the packet
    // handler.
    to.sin_port = htons(320);
    to.sin_addr.s_addr = Ipv4(QUORV_PTP_PRIMARY_GROUP);
    const char payload[44] = {0x0b, 0x02};
    EXPECT_EQ(sendto(fd, payload, sizeof(payload), 0, reinterpret_cast<struct sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(sizeof(payload)));
    close(fd);
}

// The main window stops and at once starts the capture again (reset, interface filter change):
// the new capture keeps its memberships once the old thread has gone, also when the old thread
// was still busy with a frame when the stop gave up waiting for it.
TEST(PcapIntfNetns, RestartedCaptureKeepsTheMulticastMemberships)
{
    QUORV_IN_PRIVATE_NETNS(
        []
        {
            MakeLiveVeth("qv0", "qv1", {"192.0.2.1/24"});
            quorvtest::ScopedTempDir tmp;
            // The old thread logs its stop before it closes its socket, as in the program.
            LogInit(QUORV_LOG_INFO, "log.txt");
            wxMutex lock(wxMUTEX_RECURSIVE);
            ASSERT_EQ(PcapInitialize(&lock), 1);
            quorvPcapIntf* live = InterfaceNamed("qv0");
            ASSERT_NE(live, nullptr);
            CreatePreferences(&lock);
            {
                quorvLocker locker(&lock);
                // Limits the capture to qv0, so that a thread count of 1 can only mean that
                // interface's thread.
                GetPreferences()->GetFilters()->m_interfaces = {live->m_index};
            }
            quorvMsgList* store = new quorvMsgList(&lock);
            quorvDevList* devices = new quorvDevList(&lock);
            // Reset before the handler is installed, since the first frame counted is the one that
            // takes long.
            g_framesSeen = 0;
            PcapSetPacketHandler(FirstFrameTakesLong);
            // Polls for about five seconds and asks once more at the end, so a condition met
            // during the last sleep still counts.
            auto waitFor = [](const std::function<bool()>& condition)
            {
                for (int i = 0; i < 5000 && !condition(); ++i)
                    std::this_thread::sleep_for(1ms);
                return condition();
            };
            // Running alone: the thread of the previous capture has ended.
            auto capturingAlone = [live]
            { return live->m_handle->IsRunning() && PcapCountCaptureThreads() == 1; };

            PcapStartLiveCapture(store, devices);
            ASSERT_TRUE(waitFor(capturingAlone));
            EXPECT_TRUE(HoldsBothGroups("qv0"));
            // Restarts while the old thread is idle, so that the stop ends it quickly. The busy
            // case follows below.
            for (int restart = 1; restart <= 5; ++restart)
            {
                SCOPED_TRACE(restart);
                PcapStopCapture();
                PcapStartLiveCapture(store, devices);
                ASSERT_TRUE(waitFor(capturingAlone));
                EXPECT_TRUE(HoldsBothGroups("qv0"));
            }

            SendPtpDatagram("192.0.2.1");
            // Seeing the count rise means that the handler has begun its long frame, so the stop
            // below meets a busy thread.
            ASSERT_TRUE(waitFor([] { return g_framesSeen > 0; }));
            PcapStopCapture();
            PcapStartLiveCapture(store, devices);
            // The stop gave up after about one second of the frame's two, so the old thread lives
            // on beside the new one for roughly another second.
            EXPECT_EQ(PcapCountCaptureThreads(), 2) << "the old thread should still be in its frame";
            ASSERT_TRUE(waitFor(capturingAlone));
            EXPECT_TRUE(HoldsBothGroups("qv0"));

            PcapStopCapture();
            // The capture threads were given the lists and the lock, so they must all have ended
            // before the releases below.
            EXPECT_TRUE(waitFor([] { return PcapCountCaptureThreads() == 0; }));
            EXPECT_TRUE(HoldsNoGroup("qv0"));
            PcapSetPacketHandler(nullptr);
            store->Release();
            devices->Release();
            ReleasePreferences();
            PcapTerminate();
            LogRelease();
        });
}

TEST(PcapIntfNetns, RepeatedCyclesLeakNoHandle)
{
    QUORV_IN_PRIVATE_NETNS(
        []
        {
            MakeLiveVeth("qv0", "qv1", {"192.0.2.1/24"});
            MakeDownInterface("qd0");
            wxMutex lock(wxMUTEX_RECURSIVE);
            // Warm up whatever libpcap opens once per process.
            {
                quorvPcapHandle* warm = new quorvPcapHandle(&lock, "qv0", 0);
                ASSERT_EQ(warm->Prepare(), 1);
                ASSERT_EQ(warm->Activate(), 1);
                warm->Release();
            }
            // Taken after the warm-up, so that descriptors opened once per process do not look
            // like a leak.
            const int fdsBefore = CountOpenFds();

            quorvPcapHandle* live = new quorvPcapHandle(&lock, "qv0", 0);
            quorvPcapHandle* down = new quorvPcapHandle(&lock, "qd0", 1);
            // Repetition makes a leak plain: one descriptor lost in each cycle would leave the
            // count 100 too high.
            for (int cycle = 0; cycle < 100; ++cycle)
            {
                ASSERT_EQ(live->Prepare(), 1);
                ASSERT_EQ(live->Activate(), 1);
                live->Close();
                // A failed activation leaves the handle open; the next Prepare must close it.
                ASSERT_EQ(down->Prepare(), 1);
                ASSERT_EQ(down->Activate(), -9);
            }
            // The list's own path: prepared at start, closed at the end. Every listed handle is
            // activated: libpcap 1.10.3 itself leaks a descriptor for each one it closes unused.
            for (int cycle = 0; cycle < 10; ++cycle)
            {
                ASSERT_EQ(PcapInitialize(&lock), 1);
                // Stops before the file interface, which has no prepared handle to activate.
                for (int32_t i = 0; i < PcapGetFileInterfaceIndex(); ++i)
                    EXPECT_EQ(PcapGetInterface(static_cast<uint32_t>(i))->m_handle->Activate(), 1);
                PcapTerminate();
            }
            // The last failed activation left its handle open; it has to go before the descriptors
            // are counted.
            down->Close();
            live->Release();
            down->Release();

            EXPECT_EQ(CountOpenFds(), fdsBefore);
#ifdef QUORV_TEST_LSAN
            // This form of the check returns nonzero on a leak instead of ending the process, so a
            // leak shows up as an ordinary test failure.
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
        });
}
} // namespace
