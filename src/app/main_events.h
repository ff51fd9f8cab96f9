// What the main window writes into the event log for the device views' and the networks'
// notices: the texts and colours of each line, and the notification rule. Pure functions of what
// the notice carries (the device as it was when the notice was made), so that the tables can be
// checked without windows and a line says what happened, however late the window writes it.
#pragma once

#include <cstdint>

#include <wx/colour.h>
#include <wx/string.h>

class quorvDev;
struct quorvDevSnapshot;
struct quorvNetNotice;

struct quorvEventLine
{
    wxString text;
    wxColour colour;
};

// "New device (type, address) detected", or without an address "New device (type) detected".
quorvEventLine DeviceAddedLine(const quorvDevSnapshot& device, int32_t typeWhenAdded);
quorvEventLine DeviceRemovedLine(bool byUser);
// The colour follows the device's new state.
quorvEventLine DeviceStateLine(const quorvDevSnapshot& device, int32_t previousState);
// False for a port grouped under a clock entry: its type changes are not reported.
bool DeviceTypeLine(const quorvDevSnapshot& device, int32_t previousType, quorvEventLine& line);
// The line of issue entry index (a quorvNotifEvent) of a network notice whose entry changed;
// false where that entry gives none. bestMaster: the evaluation's best master, or null.
bool NetworkLine(int index, const quorvNetNotice& notice, quorvDev* bestMaster, quorvEventLine& line);
// "<kind>: <name>\n<text>\n", each of the two padded with blanks to 60 characters, never cut.
wxString NotificationText(const wxString& kind, const wxString& name, const wxString& text);
// Whether a notification choice (quorvNotifChoice) asks for one, the main window iconized or not.
bool NotificationWanted(int32_t choice, bool iconized);
