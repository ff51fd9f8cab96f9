// What every TLV page shows, and which fill a TLV type gets.
#include "core/base/types.h"
#include "core/texts/texts.h"
#include "core/wire/records.h"
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::FillTlvPage(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                                           quorvTlvFields& fields)
{
    panel->m_tlvHeaderTypeValue->SetText(
        wxString::Format("%s (0x%04X)", TlvTypeToText(tlv->tlvType), unsigned(tlv->tlvType)));
    panel->m_tlvHeaderLengthValue->SetText(wxString::Format("%u bytes", unsigned(tlv->lengthField)));
    switch (tlv->tlvType)
    {
    case 0x0001:
        FillManagementTlv(panel, msg, tlv, fields);
        break;
    case 0x0003:
        FillOrganizationTlv(panel, msg, tlv, fields);
        break;
    case 0x0004:
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0008:
    case 0x0009:
    case 0x000D:
        FillProtocolTlv(panel, msg, tlv, fields);
        break;
    case QUORV_TLV_MONITORING_RESPONSE:
    case QUORV_TLV_MTIE_RESPONSE:
        FillMonitoringTlv(panel, msg, tlv, fields);
        break;
    default:
        FillTlvValue(panel, tlv, fields);
        break;
    }
}

void quorvMessageDetailsPanel::FillTlvValue(quorvHeaderTlvPanel*, const PtpTlv*, quorvTlvFields&) {}
