// The PTP header pages of both versions, the time-stamp and Announce pages and the version 1 bodies.
#include "details/message_details_panel.h"

wxString TimescaleToText(quorvMsg*)
{
    return "ARB";
}

void quorvMessageDetailsPanel::BuildPtpPages() {}

void quorvMessageDetailsPanel::FillPtpPages(quorvMsg*, const quorvDetailsSnapshot&) {}
