// The VSS-Monitoring trailer page.
#include "details/message_details_panel.h"

void quorvMessageDetailsPanel::BuildTrailerPage() {}

void quorvMessageDetailsPanel::FillTrailerPage(quorvMsg*, const quorvDetailsSnapshot&) {}
