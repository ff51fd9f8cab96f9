// Unicast negotiation, path trace, alternate time offset and authentication TLVs.
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::FillProtocolTlv(quorvHeaderTlvPanel*, quorvMsg*, const PtpTlv*,
                                               quorvTlvFields&)
{
}
