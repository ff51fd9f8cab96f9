// Capture and file commands: start, reset, pause and resume live capture, open and save capture
// files. They run in the GUI thread and start and stop the capture threads through the capture
// layer; every capture start, live or from a file, is ended by exactly one PcapStopCapture
// (StopCapture), never while the model lock is held.
#include "app/app_ids.h"
#include "app/event_log.h"
#include "app/main_frame.h"
#include "app/main_status.h"
#include "controls/palette.h"

#include "controls/bitmap_button.h"
#include "controls/builtin_bitmap.h"
#include "controls/label.h"
#include "core/base/ids.h"
#include "core/base/model.h"
#include "core/base/result.h"
#include "core/capture/autodump.h"
#include "core/capture/capture.h"
#include "core/capture/save.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/store/msg_event.h"
#include "core/store/msglist.h"
#include "resources/builtin_images.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace
{
// The capture layer reads pcap and pcapng alike but writes pcap only.
const wxString OPEN_CAPTURE_WILDCARD = "Capture File (*.pcap;*.pcapng)|*.pcap;*.pcapng";
const wxString SAVE_CAPTURE_WILDCARD = "Capture File (*.pcap)|*.pcap";
const wxString RESET_QUESTION = "The current capture will be reset. Do you want to continue?";

bool StoreHoldsMessages(quorvMsgList* store)
{
    if (!store)
        return false;
    quorvLocker locker(store->GetLock());
    return store->GetSize() > 0;
}

// Asks the reset question; only Yes goes on.
bool ConfirmReset()
{
    return wxMessageBox(RESET_QUESTION, "Warning", wxYES_NO | wxICON_QUESTION) == wxYES;
}

// The folder of a capture-file dialog, read from and written back to the layout settings.
wxString ReadFolder(quorvPrefsLayout* layout, wxString quorvPrefsLayout::*folder)
{
    quorvLocker locker(layout->GetLock());
    return layout->*folder;
}
void WriteFolder(quorvPrefsLayout* layout, wxString quorvPrefsLayout::*folder, const wxString& value)
{
    quorvLocker locker(layout->GetLock());
    layout->*folder = value;
}
} // namespace

void quorvMainFrame::ConnectCaptureButtons()
{
    m_pauseButton->Connect(wxID_STATIC, wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnPauseResume),
                           nullptr, this);
    m_resetButton->Connect(wxID_STATIC, wxEVT_LEFT_UP, wxMouseEventHandler(quorvMainFrame::OnReset), nullptr,
                           this);
}

void quorvMainFrame::SetPauseResumeImages(bool resumeNext)
{
    const int32_t run = resumeNext ? QUORV_IMAGE_RESUME_BUTTON : QUORV_IMAGE_PAUSE_BUTTON;
    quorvSetButtonImages(m_pauseButton, QuorvButtonImages(run, m_smallFont));
}

void quorvMainFrame::OnStartCapture(wxCommandEvent& event)
{
    (void)event;
    if (m_capturing)
        return;
    quorvMsgEvent none(nullptr);
    OnMessageSelected(none);
    m_messageList->Clear();
    m_deviceList->Clear();
    ClearEventLog();
    PcapCloseAutoDump();
    wxTimerEvent tick(m_mainTimer);
    OnTimer(tick);
    PcapStartLiveCapture(m_messageList, m_deviceList);
    m_capturing = true;
}

void quorvMainFrame::OnMenuReset(wxCommandEvent& event)
{
    wxMouseEvent blank(wxEVT_NULL);
    OnReset(blank);
    event.Skip();
}

void quorvMainFrame::OnReset(wxMouseEvent& event)
{
    if (StoreHoldsMessages(m_messageList))
    {
        if (m_capturing)
        {
            // The queued start clears everything and captures anew.
            StopCapture();
            QueueEvent(new wxCommandEvent(wxEVT_BUTTON, ID_START_CAPTURE));
        }
        else
        {
            // A thread still reading a file waits meanwhile and goes on adding afterwards.
            quorvLocker locker(m_lock);
            quorvMsgEvent none(nullptr);
            OnMessageSelected(none);
            m_messageList->Clear();
            m_deviceList->Clear();
            ClearEventLog();
            wxTimerEvent tick(m_mainTimer);
            OnTimer(tick);
        }
    }
    ForgetShownCounts();
    const wxString blank = wxString::Format("%-8s", "");
    for (int i = 0; i < 9; ++i)
    {
        m_messageCounters[i]->SetText(blank);
        m_messageCounterSizers[i]->Layout();
    }
    for (int i = 0; i < 8; ++i)
    {
        m_deviceCounters[i]->SetText(blank);
        m_deviceCounterSizers[i]->Layout();
    }
    event.Skip();
}

void quorvMainFrame::OnMenuPauseResume(wxCommandEvent& event)
{
    wxMouseEvent blank(wxEVT_NULL);
    OnPauseResume(blank);
    event.Skip();
}

void quorvMainFrame::OnPauseResume(wxMouseEvent& event)
{
    if (!m_pauseButton->IsEnabled())
    {
        event.Skip();
        return;
    }
    PcapTogglePause();
    if (PcapIsPaused())
    {
        m_eventLog->AddEvent("Live capture has been paused", nullptr, *wxWHITE);
        // One device at a time, each under the lock: the capture threads go on meanwhile.
        for (size_t i = 0;; ++i)
        {
            quorvLocker locker(m_lock);
            if (i >= m_deviceList->m_devices.size())
                break;
            quorvDev* device = m_deviceList->m_devices[i];
            const int32_t state = device->m_state;
            device->SetState(QUORV_STATE_UNKNOWN);
            m_deviceList->DeviceChanged(device, device->GetMaster(), state, device->m_type);
        }
        SetPauseResumeImages(true);
        m_filterQuietCountdown = 0;
    }
    else
    {
        if (!m_capturing)
        {
            // Shown after a capture file: going live replaces it.
            if (StoreHoldsMessages(m_messageList) && !ConfirmReset())
            {
                PcapTogglePause();
                return;
            }
            // The stop, not only the file handle's close: the capture gives its references back.
            StopCapture();
            QueueEvent(new wxCommandEvent(wxEVT_BUTTON, ID_START_CAPTURE));
        }
        m_eventLog->AddEvent("Live capture has been resumed", nullptr, *wxWHITE);
        SetPauseResumeImages(false);
    }
    event.Skip();
}

void quorvMainFrame::OnOpenCapture(wxCommandEvent& event)
{
    wxString path = event.GetString();
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    if (path.empty())
    {
        wxFileDialog dialog(this, "Open capture file", ReadFolder(layout, &quorvPrefsLayout::m_openDir),
                            "capture", OPEN_CAPTURE_WILDCARD, wxFD_OPEN, wxDefaultPosition, wxDefaultSize,
                            "filedlg");
        path = ChooseCaptureFile(dialog);
        if (!path.empty())
        {
            WriteFolder(layout, &quorvPrefsLayout::m_openDir, wxFileName(path).GetPath());
            event.SetString(path);
        }
    }
    if (path.empty() || (StoreHoldsMessages(m_messageList) && !ConfirmReset()))
    {
        event.Skip();
        return;
    }
    if (PcapIsPaused())
        PcapTogglePause();
    // Any capture, live or a file still being read: else the file's thread would fill the store
    // that the reset below empties until the new file replaces it.
    StopCapture();
    wxMouseEvent blank(wxEVT_NULL);
    OnReset(blank);
    PcapCloseAutoDump();
    const int32_t result = PcapOpenCaptureFile(path, m_messageList, m_deviceList);
    m_fileOutcomeReported = ResultFailed(result);
    if (ResultFailed(result))
        wxMessageBox(wxString::Format("Capture could not be opened: %s", ResultToText(result)), "Error",
                     wxOK | wxICON_ERROR);
    OnPauseResume(blank);
    event.Skip();
}

wxString quorvMainFrame::ChooseCaptureFile(wxFileDialog& dialog)
{
    if (m_chooseFile)
        return m_chooseFile(dialog);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

void quorvMainFrame::ReportCaptureFileOutcome()
{
    if (m_fileOutcomeReported || !m_eventLog)
        return;
    const quorvCaptureFileOutcome outcome = PcapGetCaptureFileOutcome();
    if (!outcome.ended)
        return;
    m_fileOutcomeReported = true;
    if (ResultSucceeded(outcome.status))
        return;
    // The file was opened and the frames read stay in the store; the user learns that the file
    // was not read whole, or that frames in it were cut. The count is of every frame before the
    // damage, as other readers of the file count them, not only of the PTP frames among them.
    const wxString text = outcome.endedEarly
                              ? wxString::Format("Capture file ended early after %llu frames: %s",
                                                 static_cast<unsigned long long>(outcome.read), outcome.text)
                              : wxString::Format("Capture file read, but %s", outcome.text);
    m_eventLog->AddEvent(text, nullptr, QUORV_BAD_RED);
    ShownChanged();
}

void quorvMainFrame::ReportInterfaceFailures()
{
    if (!m_eventLog)
        return;
    for (const quorvInterfaceFailure& failure : PcapTakeInterfaceFailures())
    {
        m_eventLog->AddEvent(InterfaceFailureText(failure), nullptr, QUORV_BAD_RED);
        ShownChanged();
    }
}

void quorvMainFrame::ReportAutoDumpFailure()
{
    if (!m_eventLog)
        return;
    // Without it the user would find out only when the dump is needed.
    const wxString notice = PcapTakeAutoDumpNotice();
    if (notice.empty())
        return;
    m_eventLog->AddEvent(notice, nullptr, QUORV_BAD_RED);
    ShownChanged();
}

void quorvMainFrame::OnSaveCapture(wxCommandEvent& event)
{
    BeginUpdate();
    int64_t count;
    {
        quorvLocker locker(m_messageList->GetLock());
        count = static_cast<int64_t>(m_messageList->GetSize());
    }
    quorvPrefsLayout* layout = m_prefs->GetLayout();
    wxFileDialog dialog(this, "Save capture file", ReadFolder(layout, &quorvPrefsLayout::m_saveDir),
                        "capture", SAVE_CAPTURE_WILDCARD, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    const wxString path = ChooseCaptureFile(dialog);
    if (!path.empty())
    {
        // Remembered before it is used: it stays the default even when the save fails.
        WriteFolder(layout, &quorvPrefsLayout::m_saveDir, wxFileName(path).GetPath());
        const int32_t result = PcapSaveCapture(m_messageList, path, count);
        if (ResultSucceeded(result))
            wxMessageBox(
                wxString::Format("Capture successfully saved to \"%s\"", wxFileName(path).GetFullName()),
                "Success", wxOK | wxICON_INFORMATION);
        else
            wxMessageBox(wxString::Format("Capture could not be saved: %s", ResultToText(result)), "Error",
                         wxOK | wxICON_ERROR);
    }
    EndUpdate();
    event.Skip();
}
