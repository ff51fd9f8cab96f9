// What the master monitor shows of its network: refreshed once a second by the device list
// panel's timer and after every change of the key.
#include "devices/master_monitor_frame.h"

#include "controls/palette.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/texts/datetime.h"
#include "core/texts/formatters.h"
#include "core/texts/texts.h"
#include "core/wire/byteorder.h"
#include "resources/builtin_images.h"

#include <cstring>
#include <utility>
#include <vector>

#include <wx/intl.h>

namespace
{

// The fields of one master, copied under its lock.
struct MasterFields
{
    PtpAnnounceBody announce = {};
    int32_t type = QUORV_TYPE_UNKNOWN;
    bool checkOn = true;
};

// The lock is held only while the three values are copied. The caller then works on one consistent
// snapshot and never formats text with the device locked.
MasterFields ReadMaster(quorvDev* device)
{
    MasterFields fields;
    quorvLocker locker(device->GetLock());
    fields.announce = device->m_announceData;
    fields.type = device->m_type;
    fields.checkOn = device->IsIllegalMasterCheckOn();
    return fields;
}

// The first column (2 to 8) in which the master announces more than the best, 0 when none.
int Verdict(const PtpAnnounceBody& m, const PtpAnnounceBody& b)
{
    // The fields are tested in column order and the first larger one decides. A smaller value does
    // not end the search: priority 1 of 100 against 128 with clock class 248 against 6 passes the
    // first test and returns 3.
    const PtpClockQuality& mq = m.grandmasterClockQuality;
    const PtpClockQuality& bq = b.grandmasterClockQuality;
    if (m.grandmasterPriority1 > b.grandmasterPriority1)
        return 2;
    if (mq.clockClass > bq.clockClass)
        return 3;
    if (mq.clockAccuracy > bq.clockAccuracy)
        return 4;
    if (mq.offsetScaledLogVariance > bq.offsetScaledLogVariance)
        return 5;
    if (m.grandmasterPriority2 > b.grandmasterPriority2)
        return 6;
    // memcmp compares the bytes as unsigned values from the first one on, so the earliest
    // differing byte decides.
    if (memcmp(m.grandmasterIdentity, b.grandmasterIdentity, sizeof(m.grandmasterIdentity)) > 0)
        return 7;
    if (m.stepsRemoved > b.stepsRemoved)
        return 8;
    // Zero is also a valid column index: MakeRow then puts its mark on the name, which tells that
    // no single announced field exceeds the best master's.
    return 0;
}
} // namespace

// The text serves as window title and as header. A version above 2 is shown with its SdoId, so
// SdoId 0x100, domain 0 and VLAN 5 give "SdoId/Dom. 0x100/0, VLAN-ID 5" after protocol and
// version.
wxString quorvMasterMonitorFrame::KeyText() const
{
    // Only -1 means untagged. VLAN 0 is a value of its own and is shown.
    const wxString vlan = m_vlanId == -1 ? wxString() : wxString::Format(", VLAN-ID %u", (unsigned)m_vlanId);
    const wxString key = m_version > 2
                             ? wxString::Format("SdoId/Dom. 0x%03X/%u", (unsigned)m_sdoId, (unsigned)m_domain)
                             : wxString::Format("Domain %u", (unsigned)m_domain);
    return wxString::Format("%s, %s, %s%s", ProtocolToText(m_protocol), VersionToText(m_version), key, vlan);
}

// The rows are replaced before the count is set, so that a cell asked for from then on comes from
// the new rows. The repaint is requested even if the count stays the same, because the cells may
// still differ.
void quorvMasterList::SetRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

// An index outside the current rows or columns yields an empty text instead of reading past the
// vector or the cell array.
wxString quorvMasterList::OnGetItemText(long item, long column) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_rows.size() || column < 0 ||
        column >= QUORV_MONITOR_COLUMNS)
        return wxString();
    return m_rows[item].cells[column];
}

// The result points into m_rows, so it is valid only until the next SetRows. The cast is needed
// because the interface asks for a non-const pointer from a const method.
wxListItemAttr* quorvMasterList::OnGetItemAttr(long item) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_rows.size())
        return nullptr;
    return const_cast<wxListItemAttr*>(&m_rows[item].look);
}

// The marked argument is a column index, and a value outside the columns means no mark:
// UpdateDisplay passes -1 for the best master and 9 for a master whose check is off.
quorvMasterList::Row quorvMasterMonitorFrame::MakeRow(quorvDev* device, int marked,
                                                      const wxColour& background)
{
    const MasterFields fields = ReadMaster(device);
    const PtpAnnounceBody& a = fields.announce;
    const PtpClockQuality& q = a.grandmasterClockQuality;
    // The order of the cells is tied to the numbers Verdict returns and to the titles in
    // AddListColumns. Moving a cell here without changing both would mark or label the wrong
    // value.
    quorvMasterList::Row row = {
        {device->GetDisplayName(), DeviceTypeToShortText(fields.type, 2, false),
         wxString::Format("%u", (unsigned)a.grandmasterPriority1),
         wxString::Format("%u", (unsigned)q.clockClass),
         wxString::Format("%s (0x%02X)", ClockAccuracyToText(q.clockAccuracy), (unsigned)q.clockAccuracy),
         wxString::Format("%u", (unsigned)q.offsetScaledLogVariance),
         wxString::Format("%u", (unsigned)a.grandmasterPriority2), ClockIdentityToText(a.grandmasterIdentity),
         wxString::Format("%u", (unsigned)a.stepsRemoved)},
        wxListItemAttr()};
    if (marked >= 0 && marked < QUORV_MONITOR_COLUMNS)
        row.cells[marked] += " (!)";
    row.look.SetBackgroundColour(background);
    return row;
}

// Used when the key matches no network or the network has no best master. It resets what the other
// branch of UpdateDisplay fills in, so that nothing of an earlier master stays on screen.
void quorvMasterMonitorFrame::ShowEmpty()
{
    m_priority1Label->SetLabel("Priority 1: -");
    m_clockClassLabel->SetLabel("Clock Class: -");
    m_clockAccuracyLabel->SetLabel("Clock Accuracy: -");
    m_clockVarianceLabel->SetLabel("Clock Variance: -");
    m_priority2Label->SetLabel("Priority 2: -");
    m_gmClockIdLabel->SetLabel("GM Clock ID: -");
    m_stepsRemovedLabel->SetLabel("Steps Removed: -");
    m_timeLabel->SetLabel("Time: -");
    m_timeSourceLabel->SetLabel("Time Source: -");
    m_utcOffsetLabel->SetLabel("UTC Offset (sec): -");
    m_masterBitmap->SetBitmap(wxBitmap(GetBuiltinImage(QUORV_IMAGE_DEFAULT_DEVICE)));
    m_nameSizer->ShowItems(false);
    m_identityLabel->SetLabel(wxString());
    m_addressLabel->SetLabel(wxString());
    for (wxBoxSizer* sizer :
         {m_changeoverSizer, m_multipleMastersSizer, m_intervalsSizer, m_delayMechanismsSizer})
        sizer->ShowItems(false);
}

// Looks up the network for the current key, takes references to its masters under the network's
// lock, then reads each device under that device's own lock. The list rows are built last and
// handed over in one go, with an empty set clearing the list.
void quorvMasterMonitorFrame::UpdateDisplay()
{
    const wxString text = KeyText();
    const wxWindow* focus = FindFocus();
    // While the user picks from a key choice, a rebuilt window would close its pop-up.
    if (focus && (focus == m_versionChoice || focus == m_protocolChoice))
        return;
    SetTitle(text);
    m_titleLabel->SetLabel(text);

    // Grey is the look of an empty list. It turns white further down once a best master is found.
    m_masterList->SetBackgroundColour(QUORV_EMPTY_GREY);
    std::vector<quorvMasterList::Row> rows;
    quorvDevList* list = GetDevList();
    quorvNet* net =
        list ? list->FindNet(m_version, m_protocol, static_cast<int16_t>(m_sdoId), m_domain, m_vlanId)
             : nullptr;
    // Paired with EndUpdate at the end. An early return added between the two would leave the
    // window in its updating state.
    BeginUpdate();

    // References keep the masters alive until the rows are written, whatever the model does.
    quorvDev* best = nullptr;
    std::vector<quorvDev*> masters;
    // The flags are copied under the same lock as the masters, so both describe the same moment of
    // the network.
    uint8_t issues[4] = {};
    if (net)
    {
        quorvLocker locker(net->GetLock());
        best = net->m_bestMaster;
        // Without a best master no references are taken, which is why the empty branch has nothing
        // to release.
        if (best)
        {
            best->AddRef();
            masters = net->m_masters;
            for (quorvDev* master : masters)
                master->AddRef();
            memcpy(issues, net->m_issues, sizeof(issues));
        }
    }

    if (!best)
        ShowEmpty();
    else
    {
        // Everything needed from the best master is copied in one locked block, and the labels are
        // set after the lock is gone.
        PtpAnnounceBody a;
        PtpTimestamp origin;
        uint8_t flags1;
        wxString vendor;
        wxString identity;
        wxString address;
        {
            quorvLocker locker(best->GetLock());
            a = best->m_announceData;
            origin = best->m_originTimestamp;
            flags1 = best->m_flagField[1];
            vendor = best->m_vendorName;
            identity = PortIdentityToText(best->m_portIdentity);
            address = best->m_address;
        }
        const PtpClockQuality& q = a.grandmasterClockQuality;
        m_priority1Label->SetLabel(wxString::Format("Priority 1: %u", (unsigned)a.grandmasterPriority1));
        m_clockClassLabel->SetLabel(wxString::Format("Clock Class: %u", (unsigned)q.clockClass));
        m_clockAccuracyLabel->SetLabel(
            wxString::Format("Clock Accuracy: %s", ClockAccuracyToText(q.clockAccuracy)));
        m_clockVarianceLabel->SetLabel(
            wxString::Format("Clock Variance: %u", (unsigned)q.offsetScaledLogVariance));
        m_priority2Label->SetLabel(wxString::Format("Priority 2: %u", (unsigned)a.grandmasterPriority2));
        m_gmClockIdLabel->SetLabel(
            wxString::Format("GM Clock ID: %s", ClockIdentityToText(a.grandmasterIdentity)));
        m_stepsRemovedLabel->SetLabel(wxString::Format("Steps Removed: %u", (unsigned)a.stepsRemoved));
        m_masterBitmap->SetBitmap(best->GetBitmap(false));
        // The name is shown only with a known vendor. Otherwise its sizer is hidden and the old
        // label text does not matter.
        if (!vendor.empty())
            m_nameLabel->SetLabel(best->GetDisplayName());
        m_nameSizer->ShowItems(!vendor.empty());
        m_identityLabel->SetLabel(identity);
        m_addressLabel->SetLabel(address);

        // The 48 seconds bits as unsigned: the reader sign-extends bit 47.
        const uint64_t seconds = static_cast<uint64_t>(ReadInt48(origin.secondsField)) & 0xFFFFFFFFFFFFULL;
        // Bit 0x08 of the second flag octet is the PTP timescale flag: set means TAI, clear means
        // an arbitrary timescale.
        const wxString scale = (flags1 & 0x08) ? _("TAI") : _("ARB");
        // The division cuts off instead of rounding, so 123999999 ns are shown as .123.
        m_timeLabel->SetLabel(wxString::Format("Time: %s, %s.%03u %s", FormatDate(seconds),
                                               FormatTimeOfDay(seconds),
                                               (unsigned)(origin.nanosecondsField / 1000000), scale));
        m_utcOffsetLabel->SetLabel(
            wxString::Format("UTC Offset (sec): %u", (unsigned)(uint16_t)a.currentUtcOffset));
        m_timeSourceLabel->SetLabel(wxString::Format("Time Source: %s", TimeSourceToText(a.timeSource)));
        m_changeoverSizer->ShowItems(issues[QUORV_NET_MASTER_CHANGEOVER] != 0);
        m_multipleMastersSizer->ShowItems(issues[QUORV_NET_MULTIPLE_MASTERS] != 0);
        m_intervalsSizer->ShowItems(issues[QUORV_NET_DIVERSE_INTERVALS] != 0);
        m_delayMechanismsSizer->ShowItems(issues[QUORV_NET_DIVERSE_DELAY_MECHANISMS] != 0);

        m_masterList->SetBackgroundColour(*wxWHITE);
        // The best master comes first, in green and without a mark, as it is the measure for the
        // others.
        rows.push_back(MakeRow(best, -1, QUORV_GOOD_GREEN));
        if (masters.size() > 1)
            for (quorvDev* master : masters)
            {
                if (master == best)
                    continue;
                const MasterFields fields = ReadMaster(master);
                // With the check off, 9 lies past the last column, so the row gets no mark. With
                // it on, the result is 0 or 2 to 8 and a mark is set.
                const int verdict = fields.checkOn ? Verdict(fields.announce, a) : 9;
                const bool clock =
                    fields.type == QUORV_TYPE_GRANDMASTER || fields.type == QUORV_TYPE_ORDINARY_CLOCK;
                // Devices that are neither grandmaster nor ordinary clock are cream whatever the
                // verdict, though their mark is still written. For the two clock types only a
                // switched-off check gives green.
                const wxColour& colour = !clock ? QUORV_CREAM : verdict == 9 ? QUORV_GOOD_GREEN : QUORV_BAD_RED;
                rows.push_back(MakeRow(master, verdict, colour));
            }
        // The rows hold finished texts by now, so the devices may go. The best master has a
        // reference of its own besides the one from the list, hence the separate release.
        for (quorvDev* master : masters)
            master->Release();
        best->Release();
    }

    m_masterList->SetRows(std::move(rows));
    // Label lengths and visible items have changed, so the body is arranged again before the
    // frame.
    m_mainSizer->Layout();
    Layout();
    EndUpdate();
}
