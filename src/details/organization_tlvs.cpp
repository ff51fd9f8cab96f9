// Organization extension TLVs.
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::FillOrganizationTlv(quorvHeaderTlvPanel*, quorvMsg*, const PtpTlv*,
                                                   quorvTlvFields&)
{
}
