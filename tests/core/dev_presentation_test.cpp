/*
 * Each row builds a port and the clock entry made from it, names one of the two, and compares its
 * display name with the expected text.
 */
#include "core/dev.h"

#include <gtest/gtest.h>

namespace
{
TEST(DevDisplayName, VendorDeviceNameAndIdentity)
{
    struct Case
    {
        const char* what;
        const char* vendor;
        const char* device;
        int role; // 0 stand-alone port, 1 port of a clock entry, 2 the clock entry
        const char* expected;
    };
    // The vendor name replaces the first three identity bytes, 001B19, and without a vendor all
    // eight are shown in hex. The port number, padded to five digits, is added only for a port
    // attached to a clock, and not when a device name is shown.
    const Case cases[] = {
        {"vendor only", "Acme", "", 0, "Acme_123456789A"},
        {"vendor only, port of a clock", "Acme", "", 1, "Acme_123456789A:00003"},
        {"vendor only, clock entry", "Acme", "", 2, "Acme_123456789A"},
        {"vendor and device name", "Acme", "GM-1", 0, "Acme GM-1"},
        {"vendor and device name, port of a clock", "Acme", "GM-1", 1, "Acme GM-1"},
        {"no vendor, stand-alone port", "", "", 0, "0x001B19123456789A"},
        {"no vendor, port of a clock", "", "", 1, "0x001B19123456789A:00003"},
        {"no vendor, clock entry", "", "", 2, "0x001B19123456789A"},
        {"a device name without vendor is not shown", "", "GM-1", 0, "0x001B19123456789A"},
        {"a device name without vendor is not shown, port of a clock", "", "GM-1", 1, "0x001B19123456789A:00003"},
    };
    wxMutex lock(wxMUTEX_RECURSIVE);
    const PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 3};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quorvDev* port = new quorvDev(&lock, identity, nullptr, true);
        quorvDev* clock = new quorvDev(port);
        // The clock exists in every role; only this link makes the port show its number.
        if (c.role == 1)
            port->AttachToClock(clock);
        quorvDev* shown = c.role == 2 ? clock : port;
        shown->m_vendorName = wxString::FromUTF8(c.vendor);
        shown->m_deviceName = wxString::FromUTF8(c.device);
        EXPECT_EQ(shown->GetDisplayName(), c.expected);
        // Attaching links the two devices, so links are cut before the creation references go.
        port->ClearLinks();
        port->Release();
        clock->Release();
    }
}
} // namespace
