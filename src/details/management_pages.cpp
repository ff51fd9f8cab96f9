// The Management and Signalling body pages and the MANAGEMENT TLV.
#include "details/header_tlv_panel.h"
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::BuildManagementPages() {}

void quorvMessageDetailsPanel::FillManagementPages(quorvMsg*, const quorvDetailsSnapshot&) {}

void quorvMessageDetailsPanel::FillManagementTlv(quorvHeaderTlvPanel*, quorvMsg*, const PtpTlv*,
                                                 quorvTlvFields&)
{
}
