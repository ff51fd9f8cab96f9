// The name by which every view shows a device.
#include "core/dev.h"

#include "core/formatters.h"

wxString quorvDev::GetDisplayName() const
{
    quorvLocker locker(m_lock);
    // A device name without a vendor name is not shown: the vendor is what makes it readable.
    if (!m_vendorName.empty())
    {
        if (!m_deviceName.empty())
            return wxString::Format("%s %s", m_vendorName, m_deviceName);
        // The OUI already names the vendor; the last five bytes of the clock identity tell its
        // devices apart.
        const uint8_t* id = m_portIdentity.clockIdentity;
        wxString name = wxString::Format("%s_%02X%02X%02X%02X%02X", m_vendorName, (unsigned int)id[3],
                                         (unsigned int)id[4], (unsigned int)id[5], (unsigned int)id[6],
                                         (unsigned int)id[7]);
        if (m_clock)
            name += wxString::Format(":%05u", (unsigned int)m_portIdentity.portNumber);
        return name;
    }
    if (m_clock)
        return PortIdentityToText(m_portIdentity);
    return ClockIdentityToText(m_portIdentity.clockIdentity);
}
