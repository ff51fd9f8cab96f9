/*
 * Keeps the event log as parallel arrays of number, time stamp, source, text and colour, plus an
 * index, m_shown, of the lines that pass the filter. Event calls end in AddLine, which appends to
 * the arrays, widens columns where needed and extends the index; a change of the filter text
 * rebuilds the index from the arrays. The virtual list holds no text of its own: it asks for cells
 * and row colours by row, and LineOfRow turns the row into an array index. The arrays and the
 * index must therefore be up to date before ShowRows gives the list its new row count. The
 * controls have to exist before a line is added, because AddLine reads the filter field and
 * measures with the list's font.
 */
#include "app/event_log.h"

#include "controls/bitmap_button.h"
#include "controls/builtin_bitmap.h"
#include "controls/extension_frame.h"
#include "controls/filter_box.h"
#include "controls/label.h"
#include "controls/palette.h"
#include "controls/subpanel.h"
#include "controls/tip_window.h"
#include "core/base/chosen_file.h"
#include "core/base/model.h"
#include "core/base/types.h"
#include "core/model/dev.h"
#include "core/model/net.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_layout.h"
#include "core/settings/settings_file.h"
#include "resources/builtin_images.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/time.h>

namespace
{
wxFont ArialFont(int points)
{
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial");
}

// Wraps a built-in image, chosen by its number, in a bitmap for a control.
wxBitmap Builtin(int number)
{
    return wxBitmap(GetBuiltinImage(number));
}

// "2021-03-04, 17:05:09.042" in the local time zone. Through the C library: lines arrive in
// bursts of thousands, and the toolkit's date formatting costs several times more.
wxString FormatTimeStamp(int64_t timeMs)
{
    // The second modulo keeps the milliseconds within 0 to 999 for times before the epoch as well:
    // -1 gives 999 here, and the line below then gives (-1 - 999) / 1000 = -1 seconds. A plain
    // division would round towards zero and leave a negative fraction to print.
    const int64_t milliseconds = ((timeMs % 1000) + 1000) % 1000;
    const time_t seconds = static_cast<time_t>((timeMs - milliseconds) / 1000);
    struct tm local = {};
    // A time that the C library cannot break down gives an empty stamp; the line itself is still
    // logged.
    if (!localtime_r(&seconds, &local))
        return wxString();
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02d, %02d:%02d:%02d.%03u", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<unsigned>(milliseconds));
    return wxString::FromAscii(text);
}
} // namespace

quorvEventLogList::quorvEventLogList(quorvEventLogPanel* panel, wxWindow* parent, wxWindowID id, long style)
    : quorvListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, "listCtrl"),
      m_panel(panel)
{
}

wxString quorvEventLogList::OnGetItemText(long item, long column) const
{
    // The index can be shorter than the row count the list last got, as in Rebuild between
    // clearing and ShowRows. LineOfRow does not check its row: on an empty index its unsigned
    // subtraction would wrap round and read far outside the vector.
    if (item < 0 || static_cast<size_t>(item) >= m_panel->m_shown.size())
        return wxString();
    const size_t line = m_panel->LineOfRow(item);
    switch (column)
    {
    case 0:
        return m_panel->m_numbers[line];
    case 1:
        return m_panel->m_timeStamps[line];
    case 2:
        return m_panel->m_sources[line];
    case 3:
        return m_panel->m_texts[line];
    default:
        return wxString();
    }
}

wxItemAttr* quorvEventLogList::OnGetItemAttr(long item) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_panel->m_shown.size())
        return nullptr;
    const wxColour& colour = m_panel->m_colours[m_panel->LineOfRow(item)];
    // Building the colour from its three channels leaves any alpha value behind. The same m_attr
    // serves every row, so the returned pointer describes this row only until the next call.
    m_attr.SetBackgroundColour(wxColour(colour.Red(), colour.Green(), colour.Blue()));
    return &m_attr;
}

wxIMPLEMENT_DYNAMIC_CLASS(quorvEventLogPanel, quorvPanel);

// Text events are command events and travel up from the filter field through the inner panel, so
// the panel's own table can catch them by id.
wxBEGIN_EVENT_TABLE(quorvEventLogPanel, quorvPanel)
    EVT_WINDOW_DESTROY(quorvEventLogPanel::OnDestroy)
    EVT_TEXT(ID_EVENT_LOG_FILTER_TEXT, quorvEventLogPanel::OnFilterText)
wxEND_EVENT_TABLE()

quorvEventLogPanel::quorvEventLogPanel()
{
    Init();
}

// Builds the finished panel in one step. After the default constructor the control pointers stay
// null until Create is called.
quorvEventLogPanel::quorvEventLogPanel(wxWindow* parent)
{
    Init();
    Create(parent, ID_EVENT_LOG_PANEL, wxDefaultPosition, wxDefaultSize,
           wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
}

// Runs first in both constructors, so that pointers are null and the clock is set before any
// control exists. The reference taken on the preferences is given back by the destructor; the
// preferences may be null, and later uses check for that.
void quorvEventLogPanel::Init()
{
    m_filterLabel = nullptr;
    m_filterText = nullptr;
    m_resetBitmap = nullptr;
    m_list = nullptr;
    m_saveButton = nullptr;
    m_sourceWidth = 0;
    m_tip = nullptr;
    m_clock = [] { return static_cast<int64_t>(wxGetUTCTimeMillis().GetValue()); };
    m_prefs = GetPreferences();
    if (m_prefs)
        m_prefs->AddRef();
}

quorvEventLogPanel::~quorvEventLogPanel()
{
    quorvReleaseAndClear(m_prefs);
}

bool quorvEventLogPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                long style)
{
    quorvPanel::Create(parent, id, pos, size, style, "panel");
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

// Builds the filter row, the list and, inside a sub panel, the save button. The images, fonts and
// widths set here are starting values; SetSmallFont and FitColumns replace them later.
void quorvEventLogPanel::CreateControls()
{
    SetForegroundColour(*wxWHITE);
    SetBackgroundColour(QUORV_BLUE);
    SetFont(ArialFont(8));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    auto* inner = new quorvPanel(this, wxID_STATIC, wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "panel");
    inner->SetForegroundColour(QUORV_TEXT_GREY);
    inner->SetBackgroundColour(*wxWHITE);
    sizer->Add(inner, 1, wxEXPAND | wxALL, 10);
    auto* innerSizer = new wxBoxSizer(wxVERTICAL);
    inner->SetSizer(innerSizer);

    auto* filterRow = new wxBoxSizer(wxHORIZONTAL);
    innerSizer->Add(filterRow, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxTOP, 10);

    m_filterLabel = new quorvLabel(inner, wxID_STATIC, wxGetTranslation("Filter:"), wxDefaultPosition,
                                   wxDefaultSize, 0, "staticText");
    filterRow->Add(m_filterLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_filterText = new quorvTextCtrl(inner, ID_EVENT_LOG_FILTER_TEXT, wxEmptyString, wxDefaultPosition,
                                     wxSize(150, -1), 0, wxDefaultValidator, "text");
    m_filterText->SetMaxLength(30);
    filterRow->Add(m_filterText, 0, wxALIGN_CENTER_VERTICAL, 10);

    m_resetBitmap = new wxStaticBitmap(inner, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                       "staticBitmap");
    m_resetBitmap->SetToolTip(wxGetTranslation("Reset Filter"));
    filterRow->Add(m_resetBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_list =
        new quorvEventLogList(this, inner, ID_EVENT_LOG_LIST,
                              wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxLC_HRULES |
                                  wxLC_VRULES | wxBORDER_SIMPLE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE);
    m_list->SetForegroundColour(QUORV_TEXT_GREY);
    m_list->SetBackgroundColour(*wxWHITE);
    innerSizer->Add(m_list, 1, wxEXPAND | wxALL, 10);

    Bind(wxEVT_DESTROY, &quorvEventLogPanel::OnDestroy, this, ID_EVENT_LOG_PANEL);
    quorvBindFilterReset(m_filterText, m_resetBitmap);
    // Size and mouse events do not travel up to parent windows as command events do, so these
    // handlers are bound on the list itself.
    m_list->Bind(wxEVT_SIZE, &quorvEventLogPanel::OnListSize, this, ID_EVENT_LOG_LIST);
    m_list->Bind(wxEVT_MOTION, &quorvEventLogPanel::OnListMotion, this, ID_EVENT_LOG_LIST);
    m_list->Bind(wxEVT_LEAVE_WINDOW, &quorvEventLogPanel::OnListLeave, this, ID_EVENT_LOG_LIST);
    // SetOwner gives the timer its id, which the next line reads. Binding first would listen for
    // the wrong id, and the tip would never come.
    m_tipTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &quorvEventLogPanel::OnTipTimer, this, m_tipTimer.GetId());

    // The columns start at width 0; FitColumns gives them their real widths, at the latest with
    // the first size event or line.
    for (int column = 0; column < 4; ++column)
        m_list->AppendColumn(wxEmptyString, wxLIST_FORMAT_LEFT, 0);
    wxListItem centred;
    // The mask limits the change to the alignment, so the number column keeps its width.
    centred.SetMask(wxLIST_MASK_FORMAT);
    centred.SetAlign(wxLIST_FORMAT_CENTRE);
    m_list->SetColumn(0, centred);

    // Under any other parent there is no header bar to hold the button: m_saveButton stays null,
    // and SetSmallFont checks for that.
    if (quorvSubPanel* subPanel = GetSubPanel())
    {
        m_saveButton = new quorvBitmapButton(subPanel->m_headerPanel, ID_EVENT_LOG_SAVE, wxNullBitmap,
                                             wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
        m_saveButton->SetToolTip(wxGetTranslation("Save event log"));
        m_saveButton->Bind(wxEVT_LEFT_UP, &quorvEventLogPanel::SaveLog, this, ID_EVENT_LOG_SAVE);
        quorvSetButtonImages(m_saveButton, QuorvButtonImages(QUORV_IMAGE_SAVE_BUTTON, false));
        subPanel->m_toolSizer3->Add(m_saveButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 1);
    }

    m_resetBitmap->SetBitmap(Builtin(QUORV_IMAGE_RESET_FILTER));
}

// Null when the panel has no parent or one of another type, so each caller tests the result.
quorvSubPanel* quorvEventLogPanel::GetSubPanel() const
{
    return dynamic_cast<quorvSubPanel*>(GetParent());
}

bool quorvEventLogPanel::Matches(size_t line, const wxString& filter) const
{
    if (filter.empty())
        return true;
    const wxString& number = m_numbers[line];
    if (number.length() == filter.length() && number.CmpNoCase(filter) == 0)
        return true;
    const wxString upper = filter.Upper();
    return m_sources[line].Upper().Contains(upper) || m_texts[line].Upper().Contains(upper);
}

void quorvEventLogPanel::AddEvent(const wxString& text, std::nullptr_t, const wxColour& colour)
{
    AddLine(text, m_clock(), "Global", colour);
}

void quorvEventLogPanel::AddEvent(const wxString& text, quorvDev* device, const wxColour& colour,
                                  int64_t timeMs)
{
    AddLine(text, timeMs, device ? device->GetDisplayName() : wxString("Global"), colour);
}

void quorvEventLogPanel::AddNetworkEvent(const wxString& text, quorvNet* network, const wxColour& colour,
                                         int64_t timeMs)
{
    // Testing first also keeps GetLabel from being called on a null network.
    if (network)
        AddLine(text, timeMs, network->GetLabel(), colour);
}

// Every event method ends here. Taking n before the arrays grow makes it the new line's index,
// with n + 1 as its number. All five arrays must grow together, since the other methods use one
// index for all of them.
void quorvEventLogPanel::AddLine(const wxString& text, int64_t timeMs, const wxString& source,
                                 const wxColour& colour)
{
    const wxString filter = m_filterText->GetValue();
    const size_t n = m_numbers.size();
    m_numbers.Add(wxString::Format("%d", static_cast<int>(n + 1)));
    m_timeStamps.Add(FormatTimeStamp(timeMs));
    m_sources.Add(source);
    m_texts.Add(text);
    m_colours.push_back(colour);

    BeginUpdate();
    // A wider source, or a number with one digit more, may need wider columns.
    const bool longerNumber =
        m_numbers[n].find_first_not_of('0', 1) == wxString::npos && m_numbers[n][0] == '1';
    // MeasureSource must stand first: it updates m_sourceWidth, and with the operands swapped a
    // longer number would skip it. The number test holds for 1, 10, 100 and so on. The fit comes
    // before the filter test, so a hidden line widens the source column too.
    if (MeasureSource(source) || longerNumber)
        FitColumns(m_list->GetSize().x);
    if (Matches(n, filter))
    {
        // The new index is the highest so far, so appending keeps m_shown in ascending order
        // without a rebuild.
        m_shown.push_back(n);
        ShowRows();
    }
    EndUpdate();
}

void quorvEventLogPanel::ShowRows()
{
    m_list->SetItemCount(static_cast<long>(m_shown.size()));
    // The newest line is row 0, so one more line changes the content of every row below it, and
    // the whole list has to be redrawn.
    m_list->Refresh();
}

// Tests every stored line again, so its cost grows with the log. Walking upwards keeps the index
// in the oldest-first order that LineOfRow and SaveLogTo rely on.
void quorvEventLogPanel::Rebuild()
{
    const wxString filter = m_filterText->GetValue();
    BeginUpdate();
    m_shown.clear();
    for (size_t line = 0; line < m_numbers.size(); ++line)
        if (Matches(line, filter))
            m_shown.push_back(line);
    ShowRows();
    EndUpdate();
}

void quorvEventLogPanel::Clear()
{
    BeginUpdate();
    m_numbers.Clear();
    m_timeStamps.Clear();
    m_sources.Clear();
    m_texts.Clear();
    m_colours.clear();
    m_shown.clear();
    // Both must be reset together. If the last measured source were kept, a new line from that
    // same source would be taken as already measured, and the width would stay 0.
    m_sourceWidth = 0;
    m_measuredSource.clear();
    ShowRows();
    FitColumns(m_list->GetSize().x);
    EndUpdate();
}

void quorvEventLogPanel::OnFilterText(wxCommandEvent& event)
{
    Rebuild();
    event.Skip();
}

void quorvEventLogPanel::OnListSize(wxSizeEvent& event)
{
    FitColumns(event.GetSize().GetWidth());
    event.Skip();
}

// Gives each of the first three columns its need plus 16 pixels, capped by its share, and the rest
// to the text. In a list 802 pixels wide, 800 are available and the source share is 200: a source
// text of 90 pixels gets 106, one of 300 gets 200.
void quorvEventLogPanel::FitColumns(int width)
{
    // What the list's two-pixel border leaves.
    const int available = std::max(width - 2, 0);
    // Numbers get room for three digits at least, so that the column does not move with the
    // first lines.
    const size_t digits = std::max<size_t>(std::to_string(m_numbers.size()).length(), 3);
    const int needs[3] = {m_list->GetTextExtent(wxString('0', digits)).x,
                          m_list->GetTextExtent("0000-00-00, 00:00:00.000").x, m_sourceWidth};
    BeginUpdate();
    int used = 0;
    for (int column = 0; column < 3; ++column)
    {
        // The cast drops fractions of a pixel; they end up in the text column, which is computed
        // from what was actually used.
        const int share = static_cast<int>(available * QUORV_EVENT_LOG_SHARES[column]);
        // Some air beside the text, more than the cell's padding alone.
        const int columnWidth = std::min(needs[column] + 4 * QUORV_EVENT_LOG_CELL_PADDING, share);
        // Lines can arrive in bursts and many fits change nothing, so only a width that differs is
        // handed to the list.
        if (m_list->GetColumnWidth(column) != columnWidth)
            m_list->SetColumnWidth(column, columnWidth);
        used += columnWidth;
    }
    // Never negative: the toolkit reads -1, -2 and -3 as automatic widths.
    const int textWidth = std::max(available - used, 0);
    if (m_list->GetColumnWidth(3) != textWidth)
        m_list->SetColumnWidth(3, textWidth);
    EndUpdate();
}

bool quorvEventLogPanel::MeasureSource(const wxString& source)
{
    // Consecutive lines often share a source, and the comparison spares them the text measurement.
    // An empty source equals the initial value, which is right, since it needs no width.
    if (source == m_measuredSource)
        return false;
    m_measuredSource = source;
    const int width = m_list->GetTextExtent(source).x;
    if (width <= m_sourceWidth)
        return false;
    m_sourceWidth = width;
    return true;
}

// Starting again from 0 lets the width shrink when the font gets smaller; MeasureSource alone can
// only raise it.
void quorvEventLogPanel::MeasureSources()
{
    m_sourceWidth = 0;
    m_measuredSource.clear();
    for (const wxString& source : m_sources)
        MeasureSource(source);
}

wxString quorvEventLogPanel::CutTextAt(const wxPoint& point) const
{
    int flags = 0;
    const long row = m_list->HitTest(point, flags);
    // Besides a point beside the rows, this turns away a row that the index no longer has.
    if (row < 0 || static_cast<size_t>(row) >= m_shown.size() || !(flags & wxLIST_HITTEST_ONITEM))
        return wxString();
    const wxString& text = m_texts[LineOfRow(row)];
    // The text has the column's width less 4 pixels of padding on each side: in a column of 491
    // pixels a text of 483 fits and one of 484 counts as cut. The pointer may be over any column
    // of the row.
    if (m_list->GetTextExtent(text).x + 2 * QUORV_EVENT_LOG_CELL_PADDING <= m_list->GetColumnWidth(3))
        return wxString();
    return text;
}

void quorvEventLogPanel::OnListMotion(wxMouseEvent& event)
{
    // The list forwards its rows' mouse events to its own handlers with its own id.
    const wxString tip = CutTextAt(event.GetPosition());
    // A different text, or none, ends the old tip and its wait. With the tip hidden, the test
    // below is free to start the wait for the new text.
    if (tip != m_tipText)
    {
        m_tipText = tip;
        m_tipTimer.Stop();
        HideTip();
    }
    // The tip comes once the pointer rests, as the toolkit's tool tips do.
    if (!m_tipText.empty() && !(m_tip && m_tip->IsShown()))
    {
        m_tipPointer = m_list->ClientToScreen(event.GetPosition());
        // Starting a running timer begins its delay again, so the 500 milliseconds count from the
        // last movement. Once the tip is visible, moving within the same text neither restarts the
        // timer nor moves the tip.
        m_tipTimer.StartOnce(QUORV_EVENT_LOG_TIP_DELAY_MS);
    }
    event.Skip();
}

void quorvEventLogPanel::OnListLeave(wxMouseEvent& event)
{
    // Clearing the text as well as stopping the timer leaves ShowTip nothing to show if it is
    // still called.
    m_tipText.clear();
    m_tipTimer.Stop();
    HideTip();
    event.Skip();
}

void quorvEventLogPanel::OnTipTimer(wxTimerEvent& event)
{
    (void)event;
    ShowTip();
}

void quorvEventLogPanel::ShowTip()
{
    // The delay leaves time for the list to be hidden, for example with its panel, so its
    // visibility is tested again here.
    if (m_tipText.empty() || !m_list->IsShownOnScreen())
    {
        HideTip();
        return;
    }
    if (!m_tip)
        m_tip = new quorvTipWindow(m_list);
    m_tip->ShowText(m_tipText, m_tipPointer);
}

void quorvEventLogPanel::HideTip()
{
    // The window is only hidden, and ShowTip uses it again for the next text.
    if (m_tip && m_tip->IsShown())
        m_tip->Hide();
}

void quorvEventLogPanel::SaveLog(wxMouseEvent& event)
{
    wxFileDialog dialog(this, "Save event log", wxStandardPaths::Get().GetDocumentsDir(), "events",
                        "Log File (*.txt)|*.txt", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition,
                        wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_CANCEL)
        SaveLogTo(dialog.GetPath());
    (void)event; // the click ends here: the button's own release handling does not run
}

bool quorvEventLogPanel::SaveLogTo(const wxString& path)
{
    // The file system's conversion of the name, and UTF-8 inside: the locale's multibyte
    // conversion empties any text it cannot represent (a device name with "ü" under "C").
    const wxCharBuffer name = path.fn_str();
    std::string refusal;
    // An empty path, or a name the conversion cannot express, opens nothing and leaves refusal
    // empty, so the general message appears below. Mode 0666 is further limited by the process's
    // umask.
    const int fd = path.empty() || !name.data() ? -1 : quorvOpenChosenFile(name.data(), 0666, refusal);
    FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
    // Until fdopen succeeds the descriptor belongs to this method and must be closed here;
    // afterwards fclose closes it with the stream.
    if (fd >= 0 && !file)
        close(fd);
    bool written = file != nullptr;
    if (file)
    {
        for (auto line = m_shown.begin(); line != m_shown.end(); ++line)
            fprintf(file, "%s, %s, %s, %s\n", static_cast<const char*>(m_numbers[*line].utf8_str()),
                    static_cast<const char*>(m_timeStamps[*line].utf8_str()),
                    static_cast<const char*>(m_sources[*line].utf8_str()),
                    static_cast<const char*>(m_texts[*line].utf8_str()));
        // A full disk shows only when the buffer is flushed: check the stream and the close.
        if (ferror(file))
            written = false;
        // Runs after a write error as well, since the stream has to be closed in either case.
        if (fclose(file) != 0)
            written = false;
    }
    // Trying again gives the same refusal: it says why instead.
    if (!refusal.empty())
        wxMessageBox("Event log could not be saved.\n" + quorvFromLocal(refusal) + ".", "Error",
                     wxOK | wxICON_ERROR);
    else if (!written)
        wxMessageBox("Event log could not be saved. Please try again.", "Error", wxOK | wxICON_ERROR);
    return written;
}

void quorvEventLogPanel::SetSmallFont(bool smallFont)
{
    quorvPanel::SetSmallFont(smallFont);
    BeginUpdate();
    const wxFont font = ArialFont(smallFont ? 7 : 8);
    m_filterLabel->SetFont(font);
    m_filterText->SetFont(font);
    m_list->SetFont(font);
    // Must follow the list's SetFont, because sources are measured in the list's font, and precede
    // FitColumns, which uses the result.
    MeasureSources();
    FitColumns(m_list->GetSize().x);
    if (m_saveButton)
        quorvSetButtonImages(m_saveButton, QuorvButtonImages(QUORV_IMAGE_SAVE_BUTTON, smallFont));
    EndUpdate();
}

bool quorvEventLogPanel::Show(bool show)
{
    // The frame's rectangle is taken before the base class changes the visibility. Without
    // preferences the sub panel gets a null layout.
    if (quorvSubPanel* subPanel = GetSubPanel())
        subPanel->KeepFrameRect(m_prefs ? m_prefs->GetLayout() : nullptr, QUORV_PANEL_EVENTS);
    return quorvPanel::Show(show);
}

void quorvEventLogPanel::StoreLayout()
{
    quorvSubPanel* subPanel = GetSubPanel();
    // Without a sub panel or preferences there is nothing to store or nowhere to put it, and the
    // call does nothing.
    if (subPanel && m_prefs)
        subPanel->StoreLayout(m_prefs->GetLayout(), QUORV_PANEL_EVENTS);
}

void quorvEventLogPanel::OnDestroy(wxWindowDestroyEvent& event)
{
    // Destroy events of the children reach this handler too, and by now the sub panel may be
    // half gone: the layout was stored by StoreLayout before any window went, so nothing is read.
    event.Skip();
}
