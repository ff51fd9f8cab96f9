// The main window's display filter commands (the filter bar's pop-up menus and the domain filter
// dialog, with the value labels, the refresh of the views and the event-log lines) and the
// commands that open the other dialogs: filtered save, preferences, key-file import, about box.
#include "app/main_frame.h"

#include "app/app_ids.h"
#include "app/event_log.h"
#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_intf.h"
#include "core/capture/save.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_filters.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/prefs_memory.h"
#include "core/store/memory.h"
#include "core/store/msglist.h"
#include "core/texts/texts.h"
#include "devices/device_list_panel.h"
#include "messages/message_list_panel.h"
#include "dialogs/about_dialog.h"
#include "dialogs/domain_filter_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/save_filtered_dialog.h"
#include "app/main_status.h"

#include <wx/choicebk.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace
{
// These values serve both as menu id offsets and as the contents of the filter list for 'All'.
// ApplyListFilterChoice repeats the length as a literal 3, so the two have to change together.
const int kAllProtocols[] = {1, 2, 3};
// The values 4 and 5 are left out on purpose: they get no menu item, and ApplyListFilterChoice
// rejects their ids. The 12 entries match the literal there that recognizes a full list.
const int kAllMessageTypes[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};

// Above this many messages received since the store was cleared, a rebuild is asked for first.
constexpr uint64_t kQuietReloadLimit = 10000;
// Seconds (main-timer countdown steps) after a "No" in which filter changes neither ask nor
// rebuild.
constexpr int32_t kQuietSeconds = 3;

// The file interface comes directly after the live ones, so its index is also their number: with
// the file interface at 3, the live interfaces are 0, 1 and 2.
int32_t LiveInterfaceCount()
{
    return PcapGetFileInterfaceIndex();
}

// A negative index or an unknown interface gives an empty string. The name is copied while the
// interface's lock is still held, so the caller needs no lock for the result.
wxString InterfaceName(int32_t index)
{
    quorvPcapIntf* intf = index >= 0 ? PcapGetInterface(static_cast<uint32_t>(index)) : nullptr;
    if (!intf)
        return wxString();
    quorvLocker locker(intf->GetLock());
    return intf->m_name;
}

// The filter settings' lock held for one access.
template <typename Fn> auto WithFilters(quorvPrefsFilters* filters, Fn&& fn)
{
    // The plain auto return type drops references, so a field that fn hands back reaches the
    // caller as a copy. The lock covers a single call only: a test in one call and a change in the
    // next are two separate steps, between which another thread may get in.
    quorvLocker locker(filters->GetLock());
    return fn(*filters);
}
} // namespace

// A running countdown wins over any message count. Otherwise the limit itself still reloads
// without a question: 10000 received messages give Reload and 10001 give Ask.
quorvReloadAction ReloadDecision(uint64_t received, int32_t quietCountdown)
{
    if (quietCountdown != 0)
        return quorvReloadAction::Keep;
    return received <= kQuietReloadLimit ? quorvReloadAction::Reload : quorvReloadAction::Ask;
}

// ---- Pop-up menus ----

wxMenu* quorvMainFrame::BuildFilterMenu(int filter) const
{
    // Builds a new menu on each opening, so the check marks show the current filter. The ids
    // follow one scheme that the handlers decode again: base for 'All', base + 1 for 'None', base
    // + 2 + value for an entry, so message type 11 has the id base + 13. The caller owns the
    // returned menu.
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    auto* menu = new wxMenu;
    auto head = [menu](int all)
    {
        menu->Append(all, wxGetTranslation("All"));
        menu->Append(all + 1, wxGetTranslation("None"));
        menu->AppendSeparator();
    };
    switch (filter)
    {
    case QUORV_FILTER_INTERFACES:
        head(ID_INTERFACE_FILTER_ALL);
        for (int32_t i = 0; i < LiveInterfaceCount(); ++i)
            menu->AppendCheckItem(ID_INTERFACE_FILTER_ALL + 2 + i, InterfaceName(i))
                ->Check(filters->IsInterfaceSelected(i));
        break;
    case QUORV_FILTER_PROTOCOLS:
        head(ID_PROTOCOL_FILTER_ALL);
        for (int p : kAllProtocols)
            menu->AppendCheckItem(ID_PROTOCOL_FILTER_ALL + 2 + p, ProtocolToText(p))
                ->Check(filters->IsProtocolSelected(p));
        break;
    case QUORV_FILTER_MESSAGE_TYPES:
        head(ID_MESSAGE_FILTER_ALL);
        for (int t : kAllMessageTypes)
            menu->AppendCheckItem(ID_MESSAGE_FILTER_ALL + 2 + t, MessageTypeToText(t))
                ->Check(filters->IsMessageTypeSelected(t));
        break;
    case QUORV_FILTER_DEVICES:
        head(ID_DEVICE_FILTER_ALL);
        // There is no entry per device; this item only switches the filter on for the devices
        // already in the list.
        menu->Append(ID_DEVICE_FILTER_ALL + 2, wxGetTranslation("Selected"));
        break;
    default:
        break;
    }
    return menu;
}

void quorvMainFrame::ShowFilterMenu(wxMouseEvent& event)
{
    int filter = -1;
    // The buttons share one handler and one id, so the filter is found by comparing the event's
    // source with the button pointers. It stays -1 when no button matches, and then no menu opens.
    for (int i = 0; i < QUORV_FILTER_COUNT; ++i)
        if (event.GetEventObject() == m_filterButtons[i])
            filter = i;
    if (filter >= 0 && filter != QUORV_FILTER_DOMAINS)
    {
        // PopupMenu does not take ownership, so the frame keeps each menu until the next one is
        // opened and deletes it then.
        delete m_filterMenu;
        m_filterMenu = BuildFilterMenu(filter);
        PopupMenu(m_filterMenu);
    }
    // Lets the button's own handling of the mouse release run too; without it the button could
    // keep looking pressed.
    event.Skip();
}

// ---- Labels, views, log ----

void quorvMainFrame::UpdateFilterLabel(int filter)
{
    // The argument is used directly as an array index, so it has to lie between 0 and
    // QUORV_FILTER_COUNT - 1.
    quorvLabel* label = m_filterLabels[filter];
    // Blank first and at once: a shorter text would otherwise leave pieces of the longer one.
    label->SetText(wxString::Format("%-64s", ""));
    // Paints the blanks immediately. SetText alone would leave the painting for later, and by then
    // the new text would already be in place.
    label->Update();
    wxString texts[QUORV_FILTER_COUNT];
    FilterLabelTexts(m_prefs->GetFilters(), texts);
    label->SetText(texts[filter]);
    // The new text may be wider or narrower than the old one, so the group is arranged first and
    // then the neighbouring groups on the bar.
    m_filterGroups[filter]->Layout();
    m_filterBar->Layout();
}

void quorvMainFrame::RefreshFilteredViews()
{
    // The device tree follows the filters at once; the message list by the reload decision.
    RefreshDeviceTree();
    uint64_t received;
    {
        // Held only for reading the count, so the question below is not on screen with the message
        // list locked.
        quorvLocker locker(m_messageList->GetLock());
        received = m_messageList->m_count;
    }
    switch (ReloadDecision(received, m_filterQuietCountdown))
    {
    case quorvReloadAction::Keep:
        return;
    case quorvReloadAction::Reload:
        ReloadMessageList();
        return;
    case quorvReloadAction::Ask:
        if (wxMessageBox("Do you want to reload all messages? If you click 'No', the filter will only be "
                         "applied for new messages.",
                         "Filter changed", wxYES_NO | wxICON_QUESTION) == wxYES)
        {
            m_filterQuietCountdown = 0;
            ReloadMessageList();
        }
        else
        {
            // Clicking through several filter entries in a row asks only once: while the countdown
            // runs, ReloadDecision returns Keep, and the changes apply to new messages only, as
            // the user just chose.
            m_filterQuietCountdown = kQuietSeconds;
        }
        return;
    }
}

// Without an event log panel the text is dropped, so callers need no test of their own.
void quorvMainFrame::LogFilterEvent(const wxString& text)
{
    if (m_eventLog)
        m_eventLog->AddEvent(text, nullptr, QUORV_WHITE);
}

// ---- Interface filter ----

void quorvMainFrame::OnInterfaceFilter(wxCommandEvent& event)
{
    const int id = event.GetId();
    const int32_t live = LiveInterfaceCount();
    // Gives -2 for 'All', -1 for 'None' and the interface index for the other entries. With three
    // live interfaces the test below lets ids from base to base + 4 through and ignores the rest.
    const int32_t item = id - (ID_INTERFACE_FILTER_ALL + 2);
    if (id < ID_INTERFACE_FILTER_ALL || item >= live)
        return;
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    wxString logText;
    bool resetDevices = false;
    if (id == ID_INTERFACE_FILTER_ALL)
    {
        // Nothing would change, so the running capture is not interrupted and nothing is logged.
        // Comparing sizes is enough only as long as the list holds each live interface at most
        // once.
        if (WithFilters(filters, [](quorvPrefsFilters& f) { return f.m_interfaces.size(); }) ==
            static_cast<size_t>(live))
            return;
        WithFilters(filters, [](quorvPrefsFilters& f) { f.m_interfaces.clear(); });
        for (int32_t i = 0; i < live; ++i)
            if (quorvPcapIntf* intf = PcapGetInterface(static_cast<uint32_t>(i)))
            {
                // The index is copied out and the interface's lock released before the filter lock
                // is taken, so the two locks are not nested.
                const int32_t index = [intf]
                {
                    quorvLocker l(intf->GetLock());
                    return intf->m_index;
                }();
                WithFilters(filters, [index](quorvPrefsFilters& f) { f.m_interfaces.push_back(index); });
            }
        logText = "Activated all capture interfaces";
    }
    else if (id == ID_INTERFACE_FILTER_ALL + 1)
    {
        if (WithFilters(filters, [](quorvPrefsFilters& f) { return f.m_interfaces.empty(); }))
            return;
        WithFilters(filters, [](quorvPrefsFilters& f) { f.m_interfaces.clear(); });
        logText = "Deactivated all capture interfaces";
        // Only a deselection can leave devices behind on an interface that is no longer captured;
        // selecting interfaces needs no reset.
        resetDevices = true;
    }
    else
    {
        // For a check item the event carries the new state, after the click.
        const bool checked = event.GetInt() != 0;
        // Adds without looking for a duplicate. That works because the menu's mark came from the
        // stored filter, so ticking an entry means that it was not in the list.
        if (checked)
            WithFilters(filters, [item](quorvPrefsFilters& f) { f.m_interfaces.push_back(item); });
        else
            filters->RemoveInterface(item);
        // The prefix completes the word: "A" gives "Activated" and "Dea" gives "Deactivated".
        logText =
            wxString::Format("%sctivated capture interface '%s'", checked ? "A" : "Dea", InterfaceName(item));
        resetDevices = !checked;
    }

    // Remembered so that only a running capture is started again; a paused one stays paused after
    // a filter change.
    const bool wasCapturing = m_capturing;
    if (wasCapturing)
    {
        // Cleared before the stop and set again after the restart, so code that checks the flag in
        // between does not take the capture for running.
        m_capturing = false;
        PcapStopCapture();
    }
    UpdateFilterLabel(QUORV_FILTER_INTERFACES);
    if (wasCapturing)
    {
        PcapStartLiveCapture(m_messageList, m_deviceList);
        m_capturing = true;
    }
    RefreshFilteredViews();
    LogFilterEvent(logText);
    if (resetDevices)
        ResetDevicesOfDeselectedInterfaces();
}

void quorvMainFrame::ResetDevicesOfDeselectedInterfaces()
{
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    for (size_t i = 0;; ++i)
    {
        // The recursive model lock for one device: the list may change between steps, and the
        // device must stay listed (and so alive) while it is reported.
        quorvLocker locker(m_deviceList->GetLock());
        // The size is read anew in each round under the lock, because the list may have grown or
        // shrunk since the last one.
        if (i >= m_deviceList->m_devices.size())
            break;
        quorvDev* device = m_deviceList->m_devices[i];
        // A device without an interface is looked up as -1, which is no valid interface index.
        const int32_t index = device->m_interface ? device->m_interface->m_index : -1;
        if (filters->IsInterfaceSelected(index))
            continue;
        // Has to be saved before SetState overwrites it, because DeviceChanged is given the old
        // state. Devices already in state 0 are reported as well.
        const int32_t previous = device->m_state;
        device->SetState(0);
        m_deviceList->DeviceChanged(device, device->GetMaster(), previous, device->m_type);
    }
}

// ---- Protocol and message-type filters ----

void quorvMainFrame::ApplyListFilterChoice(wxCommandEvent& event, int filter)
{
    // The protocol and message-type filters differ only in ids, list and wording, so this choice
    // selects them once and the rest of the method serves both.
    const bool protocols = filter == QUORV_FILTER_PROTOCOLS;
    const int first = protocols ? ID_PROTOCOL_FILTER_ALL : ID_MESSAGE_FILTER_ALL;
    const int id = event.GetId();
    const int value = id - (first + 2);
    // The last valid id is base + 5 for protocols (value 3) and base + 15 for message types (value
    // 13). The test below also refuses message types 4 and 5, which lie inside the range but have
    // no menu item.
    const int last = protocols ? first + 2 + 3 : first + 2 + 13;
    if (id < first || id > last || (!protocols && (value == 4 || value == 5)))
        return;
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    // The explicit reference return type matters: with a deduced one the lambda would return a
    // copy, and clear or push_back would leave the settings unchanged. Because the reference
    // points into the settings, it may be used only inside WithFilters.
    auto list = [protocols](quorvPrefsFilters& f) -> std::vector<int32_t>&
    { return protocols ? f.m_protocols : f.m_messageTypes; };
    const size_t full = protocols ? 3 : 12;
    const char* what = protocols ? "protocol" : "message";
    const char* What = protocols ? "Protocol" : "Message";
    wxString logText;
    if (id == first)
    {
        if (WithFilters(filters, [&](quorvPrefsFilters& f) { return list(f).size(); }) == full)
            return;
        // Clearing and refilling happen under one lock, so no other thread holding the lock can
        // see the list empty halfway through.
        WithFilters(filters,
                    [&](quorvPrefsFilters& f)
                    {
                        list(f).clear();
                        if (protocols)
                            list(f).assign(std::begin(kAllProtocols), std::end(kAllProtocols));
                        else
                            list(f).assign(std::begin(kAllMessageTypes), std::end(kAllMessageTypes));
                    });
        logText = wxString::Format("%s filter set to 'All'", What);
    }
    else if (id == first + 1)
    {
        if (WithFilters(filters, [&](quorvPrefsFilters& f) { return list(f).empty(); }))
            return;
        WithFilters(filters, [&](quorvPrefsFilters& f) { list(f).clear(); });
        logText = wxString::Format("%s filter set to 'None'", What);
    }
    else
    {
        const wxString name = protocols ? ProtocolToText(value) : MessageTypeToText(value);
        if (event.GetInt() != 0)
        {
            // Appends without a duplicate check, relying on the check mark to reflect the stored
            // list, just as the interface filter does.
            WithFilters(filters, [&](quorvPrefsFilters& f) { list(f).push_back(value); });
            logText = wxString::Format("Added '%s' to %s filter", name, what);
        }
        else
        {
            if (protocols)
                filters->RemoveProtocol(value);
            else
                filters->RemoveMessageType(value);
            logText = wxString::Format("Removed '%s' from %s filter", name, what);
        }
    }
    UpdateFilterLabel(filter);
    RefreshFilteredViews();
    // Written last, so when the reload question appears, the log line follows only after the user
    // has answered it.
    LogFilterEvent(logText);
}

void quorvMainFrame::OnProtocolFilter(wxCommandEvent& event)
{
    ApplyListFilterChoice(event, QUORV_FILTER_PROTOCOLS);
}

void quorvMainFrame::OnMessageFilter(wxCommandEvent& event)
{
    ApplyListFilterChoice(event, QUORV_FILTER_MESSAGE_TYPES);
}

// ---- Device filter ----

void quorvMainFrame::OnDeviceFilter(wxCommandEvent& event)
{
    // The filter consists of a flag and a list. Flag off means 'All' whatever the list holds, flag
    // on with an empty list means 'None', and flag on with entries means 'Selected'.
    quorvPrefsFilters* filters = m_prefs->GetFilters();
    bool on;
    bool empty;
    // Fetches both values under one lock, so they belong to the same state of the filter.
    auto read = [&]
    {
        quorvLocker locker(filters->GetLock());
        on = filters->m_deviceFilterOn != 0;
        empty = filters->m_devices.empty();
    };
    read();
    switch (event.GetId())
    {
    case ID_DEVICE_FILTER_ALL:
        if (!on)
            return;
        // The device list is kept, so choosing 'Selected' later brings the earlier selection back.
        WithFilters(filters, [](quorvPrefsFilters& f) { f.m_deviceFilterOn = 0; });
        LogFilterEvent("Device filter changed to 'All'");
        break;
    case ID_DEVICE_FILTER_ALL + 1:
        if (on && empty)
            return;
        WithFilters(filters,
                    [](quorvPrefsFilters& f)
                    {
                        f.m_deviceFilterOn = 1;
                        f.m_devices.clear();
                    });
        break;
    case ID_DEVICE_FILTER_ALL + 2:
        // Already on, so there is nothing to do. When the filter was off and the list is empty,
        // switching it on has the effect of 'None', and the code below logs it as such.
        if (on)
            return;
        WithFilters(filters, [](quorvPrefsFilters& f) { f.m_deviceFilterOn = 1; });
        break;
    default:
        // The device tree has changed the filter itself.
        break;
    }
    UpdateFilterLabel(QUORV_FILTER_DEVICES);
    // The values read at the start are out of date after the switch. The second read also picks up
    // a change that the device tree made itself.
    read();
    // 'All' has written its own line above, so only a filter that is on is logged here. Unlike the
    // other filters, this line comes before the reload question.
    if (on)
        LogFilterEvent(empty ? "Device filter changed to 'None'" : "Device filter changed to 'Selected'");
    RefreshFilteredViews();
}

// ---- Domain filter ----

void quorvMainFrame::OnDomainFilter(wxMouseEvent& event)
{
    auto* dialog = new quorvDomainFilterDialog(this, m_smallFont);
    // After OK the filter settings already hold the new domains: this method only reads them back
    // for the label, the views and the log, and Cancel skips all of that.
    if (dialog->ShowModal() == wxID_OK)
    {
        UpdateFilterLabel(QUORV_FILTER_DOMAINS);
        RefreshFilteredViews();
        quorvPrefsFilters* filters = m_prefs->GetFilters();
        const int32_t count = filters->GetDomainCount();
        // The default covers counts from 2 to 255. A single domain is logged by its number, so
        // domain 5 alone gives '5'.
        wxString text = "Selected";
        if (count == 256)
            text = "All";
        else if (count == 0)
            text = "None";
        else if (count == 1)
            text = wxString::Format("%d", static_cast<int>(filters->GetDomain(0)));
        LogFilterEvent(wxString::Format("Domain filter set to '%s'", text));
    }
    // wxWidgets windows are released with Destroy instead of delete, so that events still pending
    // for the dialog can't reach freed memory.
    dialog->Destroy();
    event.Skip();
}

// ---- Dialog commands ----

void quorvMainFrame::OnSaveFilteredCapture(wxCommandEvent& event)
{
    auto* dialog = new quorvSaveFilteredDialog(this, m_deviceList, m_smallFont);
    // Must be paired with the EndUpdate at the end. There is no early return in between, and a new
    // one would leave the frame in its updating state.
    BeginUpdate();
    int64_t count;
    {
        quorvLocker locker(m_messageList->GetLock());
        // Taken before the dialogs open, so the save is given the number of messages at the time
        // of the command, not those that arrive while the user is choosing.
        count = static_cast<int64_t>(m_messageList->m_messages.size());
    }
    if (dialog->ShowModal() == wxID_OK)
    {
        quorvPrefsLayout* layout = m_prefs->GetLayout();
        wxString folder;
        {
            quorvLocker locker(layout->GetLock());
            // Copied out, so the settings are not locked for as long as the file dialog stays
            // open.
            folder = layout->m_saveDir;
        }
        wxFileDialog files(this, "Save filtered capture file", folder, "filtered",
                           "Capture File (*.pcap)|*.pcap", wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                           wxDefaultPosition, wxDefaultSize, "filedlg");
        const wxString path = ChooseCaptureFile(files);
        // An empty path means that no file was chosen; the command then ends without a message.
        if (!path.empty())
        {
            {
                quorvLocker locker(layout->GetLock());
                // The folder is remembered before the save is tried, so it is also kept for next
                // time when the save fails.
                layout->m_saveDir = wxFileName(path).GetPath();
            }
            const int32_t status = PcapSaveCapture(m_messageList, path, count, dialog->m_interfaceFilter,
                                                   dialog->m_protocolFilter, dialog->m_domainFilter,
                                                   dialog->m_messageTypeFilter, dialog->m_deviceFilter);
            // Only a positive status counts as success. Zero is reported as an error along with
            // the negative values.
            if (status > 0)
                wxMessageBox(wxString::Format("Filtered capture successfully saved to \"%s\"",
                                              wxFileName(path).GetFullName()),
                             "Success", wxOK | wxICON_INFORMATION);
            else
                wxMessageBox(
                    wxString::Format("Filtered capture could not be saved: %s", ResultToText(status)),
                    "Error", wxOK | wxICON_ERROR);
        }
    }
    // Has to wait until here because PcapSaveCapture reads the chosen filters straight from the
    // dialog's members.
    dialog->Destroy();
    EndUpdate();
    event.Skip();
}

void quorvMainFrame::ApplyMemoryLimits()
{
    quorvPrefsMemory* memory = m_prefs->GetMemory();
    // The parameter is a reference and the return value a copy, so the field is actually read
    // inside, under the lock. Each limit is fetched in its own locked step, and the lock is free
    // while the manager is called.
    auto read = [memory](const auto& field)
    {
        quorvLocker locker(memory->GetLock());
        return field;
    };
    quorvMemoryManager* manager = m_messageList->m_memoryManager;
    manager->SetMode(read(memory->m_mode));
    manager->SetMaxBlocks(read(memory->m_maxBlocks));
    manager->SetMaxMessages(read(memory->m_maxMessages));
    // The manager converts to milliseconds itself.
    manager->SetMaxAge(read(memory->m_maxAge));
    wxTimerEvent tick(m_mainTimer);
    // Runs the timer handler right away instead of leaving the new limits until the next tick.
    OnTimer(tick);
}

void quorvMainFrame::RunPreferences(bool importKeys)
{
    auto* dialog = new quorvPreferencesDialog(this, m_smallFont);
    if (importKeys)
    {
        // Shown without a modal loop first, so that the key page is already visible while the
        // import runs. ShowModal below then continues with the same dialog, so the user can look
        // at the result and confirm or cancel.
        dialog->Show();
        dialog->m_book->SetSelection(QUORV_PREFS_PAGE_KEYS);
        wxMouseEvent blank(wxEVT_NULL);
        dialog->OnImportKeyFile(blank);
    }
    // Any result other than OK leaves the memory manager's limits as they were.
    if (dialog->ShowModal() == wxID_OK)
        ApplyMemoryLimits();
    dialog->Destroy();
}

void quorvMainFrame::OnPreferences(wxMouseEvent& event)
{
    RunPreferences(false);
    event.Skip();
}

void quorvMainFrame::OnMenuPreferences(wxCommandEvent& event)
{
    // OnPreferences expects the mouse event of the button, so the menu command passes an empty
    // one. Its Skip acts on that substitute only, which is why the menu event needs a Skip of its
    // own.
    wxMouseEvent blank(wxEVT_NULL);
    OnPreferences(blank);
    event.Skip();
}

void quorvMainFrame::OnImportKeyFile(wxCommandEvent& event)
{
    RunPreferences(true);
    event.Skip();
}

void quorvMainFrame::OnAbout(wxCommandEvent& event)
{
    auto* dialog = new quorvAboutDialog(this, m_smallFont);
    dialog->ShowModal();
    dialog->Destroy();
    event.Skip();
}

// Needs the buttons from CreateTopBar. The domain filter opens a dialog instead of a menu and so
// gets a different handler; the other four share ShowFilterMenu.
void quorvMainFrame::ConnectDialogCommands()
{
    for (int i = 0; i < QUORV_FILTER_COUNT; ++i)
    {
        if (i == QUORV_FILTER_DOMAINS)
            m_filterButtons[i]->Bind(wxEVT_LEFT_UP, &quorvMainFrame::OnDomainFilter, this);
        else
            m_filterButtons[i]->Bind(wxEVT_LEFT_UP, &quorvMainFrame::ShowFilterMenu, this);
    }
    m_preferencesButton->Bind(wxEVT_LEFT_UP, &quorvMainFrame::OnPreferences, this);
}

// ---- Views ----

void quorvMainFrame::RefreshDeviceTree()
{
    // The frame still holds the core's device list where the device list panel is not in place;
    // that list has no tree to rebuild.
    if (auto* panel = dynamic_cast<quorvDeviceListPanel*>(m_deviceList))
        panel->UpdateList();
}

void quorvMainFrame::ReloadMessageList()
{
    // Counts requests, not completed rebuilds: it also goes up when the cast below finds no panel.
    ++m_messageListReloads;
    // As above: only the message list panel has rows to rebuild.
    if (auto* panel = dynamic_cast<quorvMessageListPanel*>(m_messageList))
        panel->ReloadList();
}
