// Ethernet II, VLAN, HSR, IPv4, IPv6 and UDP pages.
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::BuildLinkPages() {}

void quorvMessageDetailsPanel::FillLinkPages(quorvMsg*, const quorvDetailsSnapshot&) {}
