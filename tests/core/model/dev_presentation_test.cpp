/*
 * Checks the two texts that devices and networks are shown by: a device's display name and a
 * network's label. Both tests walk a table of inputs with the exact text expected of each. For a
 * device the vendor name picks the form: with a vendor, the device name or the rest of the clock
 * identity follows it; without one, the whole identity is printed in hex. A port attached to a
 * clock entry gets its port number appended, unless a device name is shown.
 */
#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/base/types.h"
#include "core/fake_devices.h"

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
        {"a device name without vendor is not shown, port of a clock", "", "GM-1", 1,
         "0x001B19123456789A:00003"},
    };
    wxMutex lock(wxMUTEX_RECURSIVE);
    // With a vendor the first three octets of the identity are left out, so these eight give
    // Acme_123456789A; port 3 is padded to five digits, 00003.
    const PtpPortIdentity identity = {{0x00, 0x1B, 0x19, 0x12, 0x34, 0x56, 0x78, 0x9A}, 3};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quorvtest::DeviceMaker make(&lock);
        quorvDev* port = make.Port(identity);
        quorvDev* clock = make.Clock(port);
        if (c.role == 1)
            port->AttachToClock(clock);
        quorvDev* shown = c.role == 2 ? clock : port;
        shown->m_vendorName = wxString::FromUTF8(c.vendor);
        shown->m_deviceName = wxString::FromUTF8(c.device);
        EXPECT_EQ(shown->GetDisplayName(), c.expected);
    }
}

TEST(NetLabel, VersionTransportDomainAndVlan)
{
    struct Case
    {
        int32_t version;
        int32_t protocol;
        int16_t sdoId;
        int16_t domain;
        int16_t vlanId;
        const char* expected;
    };
    // Version 0x12 reads as major 2, minor 1, and the sdoId is printed for that version only. A
    // domain or sdoId of -1 comes out unsigned, as 4294967295 and 0xFFFF, while a VLAN-ID of -1
    // leaves its part out.
    const Case cases[] = {
        {0x12, QUORV_PROTOCOL_IPV4, 0x100, 0, 10, "PTPv2.1, IPv4, SdoId/Dom. 0x100/0, VLAN-ID 10"},
        {0x02, QUORV_PROTOCOL_IEEE8023, 0, 24, -1, "PTPv2, IEEE 802.3, Domain 24"},
        {0x02, QUORV_PROTOCOL_IPV4, 0x100, 4, 4095, "PTPv2, IPv4, Domain 4, VLAN-ID 4095"},
        {0x12, QUORV_PROTOCOL_IPV6, 0, 127, 0, "PTPv2.1, IPv6, SdoId/Dom. 0x000/127, VLAN-ID 0"},
        {0x12, QUORV_PROTOCOL_IPV4, -1, -1, -1, "PTPv2.1, IPv4, SdoId/Dom. 0xFFFF/4294967295"},
    };
    wxMutex lock(wxMUTEX_RECURSIVE);
    for (const Case& c : cases)
    {
        quorvNet* net = new quorvNet(&lock, c.version, c.protocol, c.sdoId, c.domain, c.vlanId, nullptr);
        EXPECT_EQ(net->GetLabel(), c.expected);
        net->Release();
    }
    // Version 1 networks use the domain form as well.
    quorvNet* v1 = new quorvNet(&lock, 1, QUORV_PROTOCOL_IPV4, 0, 255, -1, nullptr);
    EXPECT_TRUE(v1->GetLabel().EndsWith(", IPv4, Domain 255")) << v1->GetLabel();
    v1->Release();
}
} // namespace
