// The main window's event log: numbered, time-stamped, coloured lines, newest at the top, with a
// filter field above the list and a save button in the hosting sub panel's header bar.
//
// Lines are never dropped until Clear, so the list is virtual: it shows rows from the line store
// through an index of the lines that pass the filter, and adding a line moves no row.
#pragma once

#include "controls/controls.h"
#include "controls/windows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/arrstr.h>
#include <wx/colour.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/timer.h>

class quorvBitmapButton;
class quorvDev;
class quorvLabel;
class quorvNet;
class quorvPrefs;
class quorvSubPanel;
class quorvEventLogPanel;
class quorvTipWindow;

constexpr int ID_EVENT_LOG_PANEL = 16000;
constexpr int ID_EVENT_LOG_LIST = 16001;
constexpr int ID_EVENT_LOG_FILTER_TEXT = 16002;
constexpr int ID_EVENT_LOG_SAVE = 16101;

// Column shares of the list's width: number, time stamp, source, text.
// The first three are the most those columns take; the text column takes what they leave.
constexpr double QUORV_EVENT_LOG_SHARES[4] = {0.075, 0.25, 0.25, 0.425};
// The list draws a cell's text this many pixels inside each of the cell's edges.
constexpr int QUORV_EVENT_LOG_CELL_PADDING = 4;
// The tip of a cut line is shown after the pointer rests this long.
constexpr int QUORV_EVENT_LOG_TIP_DELAY_MS = 500;

// The event list: rows come from the panel's line store, row 0 being the newest shown line.
class quorvEventLogList : public quorvListCtrl
{
public:
    quorvEventLogList(quorvEventLogPanel* panel, wxWindow* parent, wxWindowID id, long style);

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    quorvEventLogPanel* m_panel;
    mutable wxItemAttr m_attr;
};

class quorvEventLogPanel : public quorvPanel
{
public:
    quorvEventLogPanel();
    // The parent is the "Events" sub panel.
    explicit quorvEventLogPanel(wxWindow* parent);
    ~quorvEventLogPanel() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // A line about the capture as a whole: source "Global", stamped with the current time.
    void AddEvent(const wxString& text, std::nullptr_t device, const wxColour& colour);
    // A line about a device, stamped with the time its notice carries (milliseconds since the
    // epoch): the device's last-seen time when the notice was made, not when the line is written.
    // The device is only read; without one the source is "Global".
    void AddEvent(const wxString& text, quorvDev* device, const wxColour& colour, int64_t timeMs);
    // A line about a network, stamped with the time its notice carries; null writes nothing. The
    // network is only read.
    void AddNetworkEvent(const wxString& text, quorvNet* network, const wxColour& colour, int64_t timeMs);
    // Forgets every line; the filter stays.
    void Clear();
    // Asks for a file and writes the shown lines to it, oldest first.
    void SaveLog(wxMouseEvent& event);
    // Writes the shown lines to the file, oldest first, in UTF-8; on failure shows the error box,
    // which says why when the file could not be opened (quorvOpenChosenFile). Returns whether the
    // file was written.
    bool SaveLogTo(const wxString& path);
    void SetSmallFont(bool smallFont) override;
    // Records the detached frame's geometry (when it is shown and not maximised), then shows or
    // hides the panel.
    bool Show(bool show = true) override;
    // Writes the sub panel's hidden flag and the detached frame's rectangle (maximised or not)
    // into the layout settings. The main window calls it before any window is taken down.
    void StoreLayout();

    void OnDestroy(wxWindowDestroyEvent& event);
    void OnFilterText(wxCommandEvent& event);
    // The number, time stamp and source columns take what their texts need, each at most its
    // share of the width; the text column takes the rest.
    void OnListSize(wxSizeEvent& event);
    // The pointer resting over a row whose text its column cuts shows the whole text in a tool
    // tip: a line may carry a long reason (libpcap's error texts) that no column width shows.
    void OnListMotion(wxMouseEvent& event);
    void OnListLeave(wxMouseEvent& event);
    void OnTipTimer(wxTimerEvent& event);

    // The whole text of the row at `point` (list coordinates) when its column does not show all
    // of it; empty otherwise.
    wxString CutTextAt(const wxPoint& point) const;

    // Whether line i passes the filter text.
    bool Matches(size_t line, const wxString& filter) const;
    // Shows m_tipText beside m_tipPointer, wrapped and placed inside the display's work area; hides
    // the tip when m_tipText is empty.
    void ShowTip();
    void HideTip();
    // Number of lines stored, shown or not.
    size_t GetLineCount() const { return m_numbers.size(); }
    // The line store index of list row `row` (row 0 = newest shown line).
    size_t LineOfRow(long row) const { return m_shown[m_shown.size() - 1 - static_cast<size_t>(row)]; }

    quorvLabel* m_filterLabel;
    quorvTextCtrl* m_filterText;
    wxStaticBitmap* m_resetBitmap;
    quorvEventLogList* m_list;
    quorvBitmapButton* m_saveButton;
    quorvPrefs* m_prefs;

    // The line store: entry i of each belongs to line i (number i + 1), oldest first.
    wxArrayString m_numbers;
    wxArrayString m_timeStamps;
    wxArrayString m_sources;
    wxArrayString m_texts;
    std::vector<wxColour> m_colours;
    // Store indexes of the lines that pass the current filter, oldest first.
    std::vector<size_t> m_shown;
    // The widest source text stored, in the list's font, and the last one measured.
    int m_sourceWidth;
    wxString m_measuredSource;
    // UTC milliseconds of a line without a device; the tests set a fixed clock.
    std::function<int64_t()> m_clock;
    // The tip of the row under the pointer (empty over a row that shows its whole text), the
    // pointer's screen position it shows beside, and the window that shows it (made when first
    // needed).
    wxString m_tipText;
    wxPoint m_tipPointer;
    quorvTipWindow* m_tip;
    wxTimer m_tipTimer;

private:
    void Init();
    void AddLine(const wxString& text, int64_t timeMs, const wxString& source, const wxColour& colour);
    void Rebuild();
    // Gives the columns their widths for a list `width` pixels wide.
    void FitColumns(int width);
    // Measures a line's source unless it is the one measured last; whether it is the widest yet.
    bool MeasureSource(const wxString& source);
    // Measures the sources of every stored line again (the font changed).
    void MeasureSources();
    // Shows the shown index in the list.
    void ShowRows();
    quorvSubPanel* GetSubPanel() const;

    wxDECLARE_DYNAMIC_CLASS(quorvEventLogPanel);
    wxDECLARE_EVENT_TABLE();
};
