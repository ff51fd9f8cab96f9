// The monitoring and MTIE response TLVs.
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::FillMonitoringTlv(quorvHeaderTlvPanel*, quorvMsg*, const PtpTlv*,
                                                 quorvTlvFields&)
{
}
