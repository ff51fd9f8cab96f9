// The message details view: a summary of the selected message and one notebook page per layer the
// dissector found, above a hexadecimal grid of the frame's bytes. Moving the pointer over a field
// marks its bytes in the grid; the context menu copies the field's text or bytes.
//
// Pages and fields. The 17 layer pages are built once and only taken out of and put back into the
// notebook per message. A page's rows are registered with AddRow, which records the field's bytes
// relative to the start of its layer; the layer starts where the dissector found its record, so
// marking never depends on which other pages happen to be present. A page's fill step sets the
// value texts (and may move a field whose place depends on the frame, like the trailer's).
//
// TLV pages are header and TLV field panels kept in a pool and reused: building one costs far more
// than refilling it. Only the first QUORV_DETAILS_MAX_TLV_PAGES TLVs get a page of their own; one
// more page lists every further TLV with its type, length and frame offset, a row each that marks
// the TLV's bytes. Its rows are made once and reused, so a long list costs only its texts.
#pragma once

#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <cstdint>
#include <set>
#include <vector>

#include "controls/controls.h"
#include "controls/label.h"
#include "controls/splitter.h"
#include "controls/windows.h"

#include "core/store/msg.h"

class quorvHeaderTlvPanel;
class quorvPrefs;
struct PtpTlv;
class quorvPrefsColouring;

constexpr int ID_DETAILS_PANEL = 14000;
constexpr int ID_DETAILS_SPLITTER = 14001;
constexpr int ID_DETAILS_TOP_PANEL = 14002;
constexpr int ID_DETAILS_NOTEBOOK = 14003;
constexpr int ID_ETHERNET_PAGE = 14004;
constexpr int ID_VLAN_PAGE = 14005;
constexpr int ID_HSR_PAGE = 14089;
constexpr int ID_IPV4_PAGE = 14006;
constexpr int ID_IPV6_PAGE = 14007;
constexpr int ID_UDP_PAGE = 14008;
constexpr int ID_PTP_PAGE = 14009;
constexpr int ID_SYNC_PAGE = 14010;
constexpr int ID_DELAY_RESP_PAGE = 14011;
constexpr int ID_ANNOUNCE_PAGE = 14012;
constexpr int ID_MANAGEMENT_PAGE = 14013;
constexpr int ID_SIGNALLING_PAGE = 14014;
constexpr int ID_PTP_V1_PAGE = 14015;
constexpr int ID_V1_EVENT_PAGE = 14016;
constexpr int ID_V1_FOLLOW_UP_PAGE = 14017;
constexpr int ID_V1_DELAY_RESP_PAGE = 14018;
constexpr int ID_TRAILER_PAGE = 14019;
constexpr int ID_RAW_DATA_PANEL = 14101;
constexpr int ID_RAW_DATA_GRID = 14102;
constexpr int ID_COPY_TEXT = 14150;
constexpr int ID_COPY_RAW_DATA = 14151;

// A frame of 1500 bytes holds 360 empty TLVs; pages for all of them would take seconds.
constexpr uint32_t QUORV_DETAILS_MAX_TLV_PAGES = 16;
// The tab of the page that lists the TLVs after those.
constexpr const char* QUORV_MORE_TLVS_TITLE = "More TLVs";

// The layer pages in notebook order.
enum quorvDetailsPage
{
    QUORV_PAGE_ETHERNET,
    QUORV_PAGE_VLAN,
    QUORV_PAGE_HSR,
    QUORV_PAGE_IPV4,
    QUORV_PAGE_IPV6,
    QUORV_PAGE_UDP,
    QUORV_PAGE_PTP,
    QUORV_PAGE_SYNC,
    QUORV_PAGE_DELAY_RESP,
    QUORV_PAGE_ANNOUNCE,
    QUORV_PAGE_MANAGEMENT,
    QUORV_PAGE_SIGNALLING,
    QUORV_PAGE_PTP_V1,
    QUORV_PAGE_V1_EVENT,
    QUORV_PAGE_V1_FOLLOW_UP,
    QUORV_PAGE_V1_DELAY_RESP,
    QUORV_PAGE_TRAILER,
    QUORV_PAGE_COUNT
};

// Everything SetMessage reads of a message, taken in one locked pass: the frame offset + 1 of each
// layer page's record (0: no page), and the scalar fields.
struct quorvDetailsSnapshot
{
    uint16_t at[QUORV_PAGE_COUNT] = {};
    bool hasTrailer = false;
    int32_t messageType = -1, protocol = 0, version = 1, domain = -1, sequenceId = -1;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    quorvCaptureTime captureTime = {0, 0};
};

// One row of a page: its two labels and its bytes, counted from the start of its layer (for the
// trailer, from the start of the frame).
struct quorvDetailsField
{
    quorvLabel* caption;
    quorvLabel* value;
    uint32_t offset;
    int32_t length;
};

// The fields of one TLV page, counted from the start of the TLV.
using quorvTlvFields = std::vector<quorvDetailsField>;

// "TAI" when the sending device's latest Announce set ptpTimescale, else "ARB" (also without a
// device): the time stamps of every message of a device read on the same scale.
wxString TimescaleToText(quorvMsg* msg);

// The stored colour of a message type's rows (R | G << 8 | B << 16); read under the colouring
// object's lock.
int64_t MessageTypeColour(quorvPrefsColouring* colouring, int32_t messageType);

class quorvMessageDetailsPanel : public quorvPanel
{
public:
    quorvMessageDetailsPanel();
    explicit quorvMessageDetailsPanel(wxWindow* parent);
    ~quorvMessageDetailsPanel() override;

    void Init();
    bool Create(wxWindow* parent, wxWindowID id = ID_DETAILS_PANEL, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN);
    void CreateControls();

    // Records the detached window's place while it is shown and not maximised, then shows or
    // hides the panel.
    bool Show(bool show = true) override;
    // What the panel keeps across runs: whether its sub panel is hidden, and the detached
    // window's place (also while maximised). Called by the owner before anything is destroyed.
    void StoreLayout();

    // Shows msg (null: none). The panel holds a reference of its own until the next call or its
    // destruction. With force false, the message already shown is left as it is.
    void SetMessage(quorvMsg* msg, bool force);
    // As SetMessage without force, for the selection the message list reports: an empty view is
    // put off to the next turn of the event loop. The list reports a deselection right before
    // every selection, and emptying every field and page only to fill them again at once cost
    // both; a message that comes meanwhile is shown at once, over the one still shown.
    void ShowMessage(quorvMsg* msg);

    // Adds a caption and value row to a layer page; the value starts as "-". For the page
    // builders, while the controls are made.
    quorvLabel* AddRow(quorvDetailsPage page, const wxString& caption, uint32_t offset, int32_t length);

    // Marks the cells of the frame bytes offset .. offset + length - 1 and collects their text.
    void SelectRawData(uint64_t offset, int32_t length);

    void OnSashChanged(wxSplitterEvent& event);
    void OnSplitterSize(wxSizeEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);
    void OnRawDataSize(wxSizeEvent& event);
    void OnDetailsMotion(wxMouseEvent& event);
    void OnContextMenu(wxMouseEvent& event);
    void OnCopyText(wxCommandEvent& event);
    void OnCopyRawData(wxCommandEvent& event);

    quorvSplitter* m_splitter;
    quorvPanel* m_topPanel;
    quorvScrolled* m_summaryWindow;
    quorvLabel* m_summaryType;
    quorvLabel* m_summaryLength;
    quorvLabel* m_summaryProtocol;
    quorvLabel* m_summaryDomain;
    quorvLabel* m_summarySequenceId;
    quorvLabel* m_summaryReceiveTime;
    quorvNotebook* m_notebook;
    // Indexed by quorvDetailsPage.
    quorvScrolled* m_pages[QUORV_PAGE_COUNT];
    std::vector<quorvDetailsField> m_pageFields[QUORV_PAGE_COUNT];
    // Frame offset of each layer page's layer for the message shown.
    uint32_t m_layerStart[QUORV_PAGE_COUNT];
    quorvPanel* m_rawDataPanel;
    quorvGrid* m_rawDataGrid;
    quorvMsg* m_message;
    // An empty view is due once the events queued before it are handled (ShowMessage).
    bool m_emptyPending = false;
    quorvPrefs* m_prefs;
    wxString m_selectedPageTitle;
    wxString m_selectedText;
    wxString m_selectedRawData;
    // The TLV pages in the notebook, in TLV order, with each one's frame offset and fields.
    std::vector<quorvHeaderTlvPanel*> m_tlvPanels;
    std::vector<uint32_t> m_tlvStarts;
    std::vector<std::vector<quorvDetailsField>> m_tlvFields;
    // Every TLV page made so far, those in the notebook first; the rest wait hidden for reuse.
    std::vector<quorvHeaderTlvPanel*> m_tlvPool;
    // The list of the TLVs without a page of their own: every row made so far (hidden when the
    // message has fewer), and the rows of the message shown, each over its whole TLV in the frame.
    quorvScrolled* m_moreTlvsPage;
    std::vector<quorvDetailsField> m_moreTlvRows;
    std::vector<quorvDetailsField> m_moreTlvFields;

    // Small-font switch and VSS-Monitoring trailer page.
    // Fonts of the panel, the summary (bold), the notebook and the labels of the pages that follow
    // the size, then the message shown again so that its TLV pages and grid cells take the size.
    // The hosts call it on every size event: a call that changes nothing returns at once, except
    // the first one, which is what makes the summary bold.
    void SetSmallFont(bool smallFont) override;
    // A TLV page's font is fixed when it is made: pages kept for reuse in the other size go. Only
    // while no TLV page is in the notebook.
    void DropStaleTlvPool();
    bool m_fontsSet = false;
    // The trailer page's sizer and its six rows, each shown or hidden per message.
    wxBoxSizer* m_trailerSizer = nullptr;
    wxBoxSizer* m_trailerRows[6] = {};

private:
    // Each family of pages builds its rows once, while the controls are made, and fills them for
    // every message whose record it shows. One source file per family.
    void BuildLinkPages();
    void FillLinkPages(quorvMsg* msg, const quorvDetailsSnapshot& s);
    void BuildPtpPages();
    void FillPtpPages(quorvMsg* msg, const quorvDetailsSnapshot& s);
    void BuildManagementPages();
    void FillManagementPages(quorvMsg* msg, const quorvDetailsSnapshot& s);
    void BuildTrailerPage();
    void FillTrailerPage(quorvMsg* msg, const quorvDetailsSnapshot& s);

    // A TLV page: the groups its type needs are shown and filled, and their rows appended to
    // fields. Only the header group is shown when called.
    void FillTlvPage(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv, quorvTlvFields& fields);
    void FillTlvValue(quorvHeaderTlvPanel* panel, const PtpTlv* tlv, quorvTlvFields& fields);
    void FillManagementTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                           quorvTlvFields& fields);
    void FillOrganizationTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                             quorvTlvFields& fields);
    // Unicast negotiation, path trace, alternate time offset and authentication.
    void FillProtocolTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                         quorvTlvFields& fields);
    void FillMonitoringTlv(quorvHeaderTlvPanel* panel, quorvMsg* msg, const PtpTlv* tlv,
                           quorvTlvFields& fields);

    // A scrolled page's area follows its rows, laid out where the page is scrolled to. The toolkit
    // refits the area only when the page's own size changes, but captions, texts and fonts change
    // the rows too: an area left smaller than the rows shows no scroll bar and squeezes them
    // together. GTK applies a label's new font only when it next draws it, so the page is
    // measured again once it has been drawn.
    void FitPage(quorvScrolled* page);
    void OnPagePaint(wxPaintEvent& event);
    void MeasurePageAgain(quorvScrolled* page);
    std::set<quorvScrolled*> m_measureAgain;

    void BindMouse(wxWindow* window, bool rightUp);
    void EnterEmptyState();
    void FillSummary(const quorvDetailsSnapshot& s);
    // Each summary line wraps within the summary area, its row as tall as the wrapped text, so a
    // narrow area shows whole lines (scrolling down when needed) instead of cutting them.
    void FitSummaryLines();
    void OnSummarySize(wxSizeEvent& event);
    // GTK lays the notebook out in no less than a least size of its own (the tab strip, which
    // scrolls, and the largest page's least size); an allocation below that makes it complain at
    // every layout and draw its tabs at negative sizes. While the place the sizer gives the
    // notebook is smaller than that, the notebook is hidden; its place stays reserved, and it
    // shows again whole once the pane leaves it room.
    void ShowNotebookIfItFits();
    // GTK takes a change of the notebook's tabs made while it lays the window out (as in a size
    // event) as laid out already, and draws the new tabs unplaced: the notebook is placed at once.
    void PlaceNotebookNow();
    void OnTopPanelSize(wxSizeEvent& event);
    // The notebook's least size when it was last measured, and whether its pages have changed
    // since.
    wxSize m_notebookLeast;
    bool m_notebookLeastStale = true;
    // The top panel's size at its last layout.
    wxSize m_topPanelLaidOut;
    void AddLayerPages(const quorvDetailsSnapshot& s);
    void AddTlvPages(quorvMsg* msg);
    void AddMoreTlvsPage(quorvMsg* msg, uint32_t first);
    void FillRawData(const quorvDetailsSnapshot& s);
    quorvHeaderTlvPanel* TakeTlvPanel(size_t index);
    void AddPageSelected(wxWindow* page, const wxString& title);
    wxColour TypeColour(int32_t messageType) const;
    void CopyToClipboard(const wxString& text);

    wxDECLARE_DYNAMIC_CLASS(quorvMessageDetailsPanel);
    wxDECLARE_EVENT_TABLE();
};
