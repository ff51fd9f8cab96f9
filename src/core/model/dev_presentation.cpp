// The names by which every view shows a device and a network.
#include "core/model/dev.h"

#include "core/texts/formatters.h"
#include "core/model/net.h"
#include "core/texts/texts.h"

#include <cstdio>

wxString quorvDev::GetDisplayName() const
{
    quorvLocker locker(m_lock);
    // A device name without a vendor name is not shown: the vendor is what makes it readable.
    if (!m_vendorName.empty())
    {
        if (!m_deviceName.empty())
            return m_vendorName + " " + m_deviceName;
        // The OUI already names the vendor; the last five bytes of the clock identity tell its
        // devices apart ("0x" and the OUI's six digits dropped).
        wxString name = m_vendorName + "_" + ClockIdentityToText(m_portIdentity.clockIdentity).Mid(8);
        if (m_clock)
        {
            char port[8];
            std::snprintf(port, sizeof port, ":%05u", (unsigned int)m_portIdentity.portNumber);
            name += port;
        }
        return name;
    }
    if (m_clock)
        return PortIdentityToText(m_portIdentity);
    return ClockIdentityToText(m_portIdentity.clockIdentity);
}

wxString quorvNet::GetLabel() const
{
    quorvLocker locker(m_lock);
    // A negative domain is printed as its 32-bit two's complement, as the sdoId form always was.
    const unsigned int domain = (unsigned int)int32_t(m_domain);
    // Version bytes below 3 are version 1 and 2.0, which have no sdoId.
    const wxString domainText =
        m_version < 3 ? wxString::Format("Domain %u", domain)
                      : wxString::Format("SdoId/Dom. 0x%03X/%u", (unsigned int)uint16_t(m_sdoId), domain);
    const wxString vlanText =
        m_vlanId == -1 ? wxString() : wxString::Format(", VLAN-ID %u", (unsigned int)uint16_t(m_vlanId));
    return wxString::Format("%s, %s, %s%s", VersionToText(uint32_t(m_version)), ProtocolToText(m_protocol),
                            domainText, vlanText);
}
