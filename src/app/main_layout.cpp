// The main window's wide and narrow looks, chosen by its width on every size event: 10-point
// captions and counters, 48-pixel icons and 32-pixel buttons from 1400 pixels on, about two thirds
// of that below, so that the top bar and the counter columns fit on smaller screens.
//
// Every size event that changes the window's size builds the fonts and bitmaps anew and sets them,
// also when the look stays the same (a height-only resize), which keeps the controls and the
// small-font flag in step whatever changed them in between. A size event that changes nothing (the
// window manager confirming the size the window has) leaves them alone: restyling and repainting
// the whole window for it stalls the window for a tenth of a second.
#include "app/main_frame.h"

#include "controls/bitmap_button.h"
#include "controls/builtin_bitmap.h"
#include "controls/controls.h"
#include "controls/label.h"
#include "controls/subpanel.h"
#include "resources/image_ids.h"
#include "core/capture/capture.h"

#include <gtk/gtk.h>
#include <initializer_list>
#include <iterator>

#include <wx/clntdata.h>

namespace
{
wxFont Arial(int points, wxFontWeight weight)
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Arial");
}

// A resize by dragging sends a size event at every step: the pictures are decoded once.
wxBitmap Builtin(int number)
{
    return quorvBuiltinBitmap(number);
}

// Everything that differs between the two looks; index 0 narrow, 1 wide.
struct Look
{
    int frameFont, versionFont, memoryFont, captionFont, filterFont, counterFont;
    int32_t banner, memoryChip, messagesImage, devicesImage;
    wxSize gauge;
    // The first picture of each button's run.
    int32_t filter, reset, preferences;
};
const Look LOOKS[2] = {
    {7, 8, 7, 8, 7, 8, QUORV_IMAGE_BANNER, QUORV_IMAGE_MEMORY_CHIP, QUORV_IMAGE_MESSAGES, QUORV_IMAGE_DEVICES,
     wxSize(150, 15), QUORV_IMAGE_FILTER_BUTTON, QUORV_IMAGE_CLEAR_CAPTURE_BUTTON,
     QUORV_IMAGE_PREFERENCES_BUTTON},
    {8, 10, 8, 10, 8, 10, QUORV_IMAGE_BANNER_WIDE, QUORV_IMAGE_MEMORY_CHIP_WIDE, QUORV_IMAGE_MESSAGES_WIDE,
     QUORV_IMAGE_DEVICES_WIDE, wxSize(250, 20), QuorvButtonImages(QUORV_IMAGE_FILTER_BUTTON, false),
     QuorvButtonImages(QUORV_IMAGE_CLEAR_CAPTURE_BUTTON, false),
     QuorvButtonImages(QUORV_IMAGE_PREFERENCES_BUTTON, false)},
};
} // namespace

namespace
{
// GTK applies a new font to a widget's style lazily, so a label measured right after SetFont still
// has the old font's size: after a change of look every label is measured again once the toolkit
// has caught up, and every sizer laid out anew, or grown texts stay cut to their narrow size.
void Refit(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            Refit(child);
    window->InvalidateBestSize();
    if (auto* label = dynamic_cast<wxStaticText*>(window))
        if (!label->HasFlag(wxST_NO_AUTORESIZE))
            label->SetSize(label->GetBestSize());
    if (window->GetSizer())
        window->Layout();
    // When the window manager's last size came while the new look's sizes were pending (maximising
    // gives 1922 pixels, then 1920), GTK kept every label's old allocation although the labels had
    // their new sizes: the whole text, cut at the other font's width. A resize of the window queued
    // here has GTK allocate them all again.
    if (window->IsTopLevel())
        gtk_widget_queue_resize(window->GetHandle());
}

// The shown labels to which GTK allocated less than their own width: each is queued for a new
// allocation. Returns how many.
int QueueNarrowLabels(wxWindow* window)
{
    int narrow = 0;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            narrow += QueueNarrowLabels(child);
    auto* label = dynamic_cast<wxStaticText*>(window);
    if (label && label->IsShown() && label->GetHandle() && gtk_widget_get_mapped(label->GetHandle()) &&
        gtk_widget_get_allocated_width(label->GetHandle()) < label->GetSize().x)
    {
        gtk_widget_queue_resize(label->GetHandle());
        ++narrow;
    }
    return narrow;
}
} // namespace

namespace
{
// Whether every embedded sub panel (a hidden one counts: it stays in its splitter) shows the look.
// One put back from its own window still has the look that window's width gave it.
bool EmbeddedPanelsShowLook(std::initializer_list<quorvSubPanel*> subPanels, bool narrow)
{
    for (quorvSubPanel* subPanel : subPanels)
        if (subPanel && subPanel->GetParent() == subPanel->m_splitter && !subPanel->ShowsLook(narrow))
            return false;
    return true;
}
} // namespace

void quorvMainFrame::OnSize(wxSizeEvent& event)
{
    BeginUpdate();
    bool unchanged = false;
    if (m_bannerBitmap)
    {
        const bool narrow = event.GetSize().GetWidth() <= QUORV_COMPACT_MAX_WIDTH;
        // A panel put back in another look needs its labels measured again as much as the window.
        const bool changed =
            narrow != m_smallFont ||
            !EmbeddedPanelsShowLook(
                {m_messagesSubPanel, m_detailsSubPanel, m_devicesSubPanel, m_eventsSubPanel}, narrow);
        unchanged =
            m_lookApplied && m_appliedSize == event.GetSize() && m_appliedNarrow == narrow && !changed;
        if (!unchanged)
        {
            ApplyLayout(narrow);
            if (changed)
                RefitAfterNextFrame();
            m_lookApplied = true;
            m_appliedSize = event.GetSize();
            m_appliedNarrow = narrow;
        }
    }
    if (!unchanged)
        Refresh(true);
    EndUpdate();
    event.Skip();
}

void quorvMainFrame::RefitAfterNextFrame()
{
    CallAfter([this] { Refit(this); });
    // The queued refit can come before GTK has validated the new fonts' styles: at start, when the
    // window manager maximises the window as it maps it, or on a busy machine whose frame clock
    // is late. A drawn frame has passed the toolkit's layout phase, so measuring after it is right.
    m_refitFrames = 0;
    GtkWidget* widget = GetHandle();
    GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock || m_refitHandler)
        return;
    m_refitClock = g_object_ref(clock);
    m_refitHandler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](quorvMainFrame* frame) { frame->OnFrameDrawn(); }), this);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

void quorvMainFrame::OnFrameDrawn()
{
    // On a busy machine the allocation pass after the refit could still hand labels the old look's
    // widths, and nothing later asks GTK to allocate them again: the texts stayed cut for good.
    // So the frames after the refit are watched until every label has at least its own width.
    constexpr int LAST_WATCHED_FRAME = 60;
    if (m_refitFrames == 0)
    {
        // Counted from the frame after the refit has run.
        CallAfter(
            [this]
            {
                Refit(this);
                // A change of look since then starts the count again.
                if (m_refitFrames == -1)
                    m_refitFrames = 1;
            });
        m_refitFrames = -1;
    }
    else if (m_refitFrames > 0 && (QueueNarrowLabels(this) == 0 || ++m_refitFrames >= LAST_WATCHED_FRAME))
    {
        StopWaitingForFrame();
        return;
    }
    gdk_frame_clock_request_phase(static_cast<GdkFrameClock*>(m_refitClock), GDK_FRAME_CLOCK_PHASE_PAINT);
}

void quorvMainFrame::StopWaitingForFrame()
{
    if (!m_refitHandler)
        return;
    g_signal_handler_disconnect(m_refitClock, m_refitHandler);
    g_object_unref(m_refitClock);
    m_refitClock = nullptr;
    m_refitHandler = 0;
}

void quorvMainFrame::ApplyLayout(bool narrow)
{
    const Look& look = LOOKS[narrow ? 0 : 1];
    const wxFont counterFont = Arial(look.counterFont, wxFONTWEIGHT_BOLD);
    SetFont(Arial(look.frameFont, wxFONTWEIGHT_NORMAL));
    m_bannerBitmap->SetBitmap(Builtin(look.banner));
    m_versionLabel->SetFont(Arial(look.versionFont, wxFONTWEIGHT_BOLD));
    m_memoryLabel->SetFont(Arial(look.memoryFont, wxFONTWEIGHT_BOLD));
    m_memoryChipBitmap->SetBitmap(Builtin(look.memoryChip));
    m_memoryGauge->SetMinSize(look.gauge);
    m_memoryGauge->SetSize(-1, -1, look.gauge.x, look.gauge.y);
    m_filtersCaption->SetFont(Arial(look.captionFont, wxFONTWEIGHT_NORMAL));
    for (size_t i = 0; i < std::size(m_filterButtons); ++i)
    {
        m_filterCaptions[i]->SetFont(Arial(look.filterFont, wxFONTWEIGHT_NORMAL));
        m_filterLabels[i]->SetFont(Arial(look.filterFont, wxFONTWEIGHT_NORMAL));
        quorvSetButtonImages(m_filterButtons[i], look.filter);
    }
    m_controlCaption->SetFont(Arial(look.captionFont, wxFONTWEIGHT_NORMAL));
    // The pause/resume images follow the flag: it is set before them.
    m_smallFont = narrow;
    SetPauseResumeImages(PcapIsPaused());
    quorvSetButtonImages(m_resetButton, look.reset);
    quorvSetButtonImages(m_preferencesButton, look.preferences);
    m_messagesBitmap->SetBitmap(Builtin(look.messagesImage));
    for (size_t i = 0; i < std::size(m_messageCounters); ++i)
    {
        if (m_messageCaptions[i])
            m_messageCaptions[i]->SetFont(counterFont);
        m_messageCounters[i]->SetFont(counterFont);
    }
    m_devicesBitmap->SetBitmap(Builtin(look.devicesImage));
    for (size_t i = 0; i < std::size(m_deviceCounters); ++i)
    {
        if (m_deviceCaptions[i])
            m_deviceCaptions[i]->SetFont(counterFont);
        m_deviceCounters[i]->SetFont(counterFont);
    }
    for (quorvLabel* blank : m_blankLabels)
        blank->SetFont(counterFont);

    UpdateMemoryGauge();
    // Detached panels choose their look by their own frame's width.
    for (quorvSubPanel* subPanel :
         {m_messagesSubPanel, m_detailsSubPanel, m_devicesSubPanel, m_eventsSubPanel})
        if (subPanel && subPanel->GetParent() == subPanel->m_splitter)
            subPanel->SetCompactLayout(m_smallFont);
}
