// The message list: the window that shows the captured messages, one row each, and at the same
// time the program's message store. The capture threads append to it as a quorvMsgList and the
// memory manager removes from it; everything of its own runs in the GUI thread.
//
// It lives in the "Messages" sub panel and puts its tools (limit icon, navigation buttons,
// auto-scroll and auto-jump toggles, update-rate buttons and label, colourization button) into
// that sub panel's header. Its parent must be that quorvSubPanel. The toolkit destroys it with
// its sub panel, after capture has stopped (a running capture references the store); the
// creator's reference is never released.
#pragma once

#include "controls/bitmap_button.h"
#include "controls/label.h"
#include "controls/subpanel.h"
#include "controls/windows.h"
#include "core/store/msglist.h"
#include "messages/list_layout.h"
#include "messages/message_list_ctrl.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

class quorvPrefs;
class wxMenu;
struct PtpPortIdentity;

// The system's memory use in percent: (total - MemAvailable) / total from /proc/meminfo, rounded;
// -1 when it cannot be read. Page cache is available memory, not used.
int quorvReadMemoryUsage();

constexpr int ID_MESSAGE_LIST_PANEL = 13000;
constexpr int ID_MESSAGE_LIST_CTRL = 13001;
constexpr int ID_PREVIOUS_SAME_TYPE = 13101;
constexpr int ID_NEXT_ANNOUNCE = 13102;
constexpr int ID_NEXT_SYNC = 13103;
constexpr int ID_NEXT_FOLLOW_UP = 13104;
constexpr int ID_NEXT_REQUEST = 13105;
constexpr int ID_NEXT_RESPONSE = 13106;
constexpr int ID_NEXT_SAME_TYPE = 13107;
constexpr int ID_AUTO_SCROLL = 13120;
constexpr int ID_AUTO_JUMP = 13121;
constexpr int ID_SLOWER_UPDATE_RATE = 13122;
constexpr int ID_FASTER_UPDATE_RATE = 13123;
constexpr int ID_COLOURIZATION_RULES = 13124;
// Context menu.
constexpr int ID_MENU_PREVIOUS_SAME_TYPE = 13200;
constexpr int ID_MENU_NEXT_ANNOUNCE = 13201;
constexpr int ID_MENU_NEXT_SYNC = 13202;
constexpr int ID_MENU_NEXT_FOLLOW_UP = 13203;
constexpr int ID_MENU_NEXT_REQUEST = 13204;
constexpr int ID_MENU_NEXT_RESPONSE = 13205;
constexpr int ID_MENU_NEXT_SAME_TYPE = 13206;
constexpr int ID_MENU_ASSOCIATED = 13207;
constexpr int ID_MENU_ASSOCIATED_OTHER = 13208;
constexpr int ID_MENU_ASSOCIATED_REQUEST = 13209;
constexpr int ID_MENU_ASSOCIATED_RESPONSE = 13210;

// Runs the next slice of a listing that ran out of time, once the window has had its turn: a
// queued call would run before the toolkit's own events.
class quorvListSliceTimer : public wxTimer
{
public:
    std::function<void()> m_run;
    void Notify() override
    {
        if (m_run)
            m_run();
    }
};

// The main window's content disabled for a rebuild a few windows at a time, and enabled again
// afterwards the same way. Each window whose enabled state changes is restyled and drawn again, and
// the toolkit asks the X server where the pointer is for each: hundreds of windows at once stall the
// main window for a tenth of a second or more. GUI thread only.
class quorvGreying
{
public:
    // The windows inside frame, first's first (the list's, which the user must not reach once the
    // rebuild has begun); a plan still partly carried out is kept.
    void Plan(wxWindow* frame, wxWindow* first);
    // Disables (grey) or enables the next windows until budget has passed, the drawing they leave
    // for the loop's next turn counted by their area on the screen; true when none is left.
    bool Step(bool grey, std::chrono::steady_clock::duration budget);
    // Some window is still disabled by this.
    bool Pending() const { return m_done > 0; }
    // Whether the last step changed a window on the screen.
    bool Drew() const { return m_drew; }

private:
    struct Entry
    {
        wxWeakRef<wxWindow> window;
        // Disabled here, so enabled here again; a window disabled before is left so.
        bool mine = false;
    };
    // Every window after the windows inside it; m_order[0, m_done) have been disabled.
    std::vector<Entry> m_order;
    size_t m_done = 0;
    bool m_drew = false;
};

class quorvMessageListPanel : public quorvMsgList, public quorvPanel
{
public:
    // For creation by class name: a store without lock and no window until Create.
    quorvMessageListPanel();
    // The model lock and the hosting quorvSubPanel.
    quorvMessageListPanel(wxMutex* lock, wxWindow* parent);
    // Gives back the rows' message references and the settings reference; the toolkit part and
    // then the store follow.
    ~quorvMessageListPanel() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    void CreateControls();

    // The store's size and the window's size have the same name: plain GetSize is the window's.
    using quorvPanel::GetSize;

    // Empties the rows, then the store.
    void Clear() override;
    // Notes which message leaves from inside the store (the memory manager's block trim), so that
    // the next update drops its row; then the store's own removal. Model lock held by the caller.
    void RemoveAt(uint32_t index) override;
    // Rows for new messages at the chosen update rate, and a rebuild after a filter change.
    void UpdateList();
    void ReloadList();
    // The running update's walk stops at once; then is called once the update has returned
    // (the main window closes then).
    void StopUpdate(std::function<void()> then);
    // UpdateList, unless nothing it looks at has changed since the last call of this one: no
    // message stored or removed, the same rows, selection, toggles and list limit. The main
    // window's tick calls it, so that a capture that stands still costs no layout and no repaint.
    // Whether it changed what the list shows (rows, selection, an update or reload under way).
    bool UpdateListWhenChanged();

    // Index 0 to 9, not shown yet; resize: spread the widths at once.
    void ShowColumn(int column, bool resize);
    // Index 1 to 9, shown; index 0 is ignored.
    void HideColumn(int column);
    // Fills the list's width (the event's width) with the columns; see quorvSpreadColumnWidths.
    void AutoSizeColumns(wxSizeEvent& event);
    void SetSmallFont(bool smallFont) override;
    // The sub panel's title for `count` rows.
    static wxString TitleText(uint64_t count);
    // The title keeps room for the largest row count the list limit allows, so that the header's
    // least width, where the main sash stops, does not follow a growing count: a count grown past
    // the width the sash stopped at would cut the header's tools.
    void KeepRoomForLargestTitle();

    // Records the detached frame's place (while it is shown and not maximised), then shows or
    // hides the panel.
    bool Show(bool show = true) override;
    // The sub panel's hidden flag and, while its frame is shown (maximised or not), the frame's
    // rectangle, into the layout settings. The main window calls it before it destroys anything.
    void StoreLayout();

    void OpenColourizationRules(wxMouseEvent& event);

    // Header tools.
    void OnAutoScrollClick(wxMouseEvent& event);
    void OnAutoJumpClick(wxMouseEvent& event);
    void OnListMouseWheel(wxMouseEvent& event);
    void OnListKey(wxListEvent& event);
    // Both the auto-scroll and the auto-jump toggle off: the user steers the view.
    void StopFollowingNewest();
    void OnSlowerUpdateRate(wxMouseEvent& event);
    void OnFasterUpdateRate(wxMouseEvent& event);
    void OnPreviousSameTypeButton(wxMouseEvent& event);
    void OnNextAnnounceButton(wxMouseEvent& event);
    void OnNextSyncButton(wxMouseEvent& event);
    void OnNextFollowUpButton(wxMouseEvent& event);
    void OnNextRequestButton(wxMouseEvent& event);
    void OnNextResponseButton(wxMouseEvent& event);
    void OnNextSameTypeButton(wxMouseEvent& event);

    // Window and list events.
    void OnSize(wxSizeEvent& event);
    // A new size of the list or of its client area: the columns fill the new width, and the row
    // the toggles follow is brought into view again.
    void OnListSize(wxSizeEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemDeselected(wxListEvent& event);
    // Clears the selected state of the selected row and, unless row is out of range, selects row.
    void SelectRow(int64_t row, bool setFocus);
    // Selects the newest live row whose message type's bit (1 << type) is in mask; mask 0: the
    // last row. Nothing changes when no live row matches.
    void SelectLatestOfType(uint32_t mask);
    void OnColumnEndDrag(wxListEvent& event);

    // Navigation. The type searches look at live rows only and never wrap; mask 0 takes the start
    // row itself. Next starts at the first live row, or after a live selection; previous at the
    // last row, or before the selection.
    void SelectNextOfType(uint32_t mask);
    void SelectPreviousOfType(uint32_t mask);
    // Selects the row of the stored message that FindAssociated finds from storeIndex, looked for
    // within 100 rows of the selected row, nearest first; false when there is none.
    bool SelectAssociated(uint32_t storeIndex, bool forward, int32_t version, int32_t messageType,
                          const PtpPortIdentity* source, const PtpPortIdentity* requesting,
                          uint16_t sequenceId, uint8_t action, uint16_t managementId);
    // Fills menu with the context menu of the row's message; false, leaving it empty, for a
    // released row or one out of range.
    bool FillContextMenu(int64_t row, wxMenu& menu);
    void OnItemRightClick(wxListEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);
    void OnMenuAssociated(wxCommandEvent& event);
    void OnMenuAssociatedOther(wxCommandEvent& event);
    void OnMenuAssociatedRequest(wxCommandEvent& event);
    void OnMenuAssociatedResponse(wxCommandEvent& event);
    void OnMenuNextSameType(wxCommandEvent& event);
    void OnMenuNextAnnounce(wxCommandEvent& event);
    void OnMenuNextSync(wxCommandEvent& event);
    void OnMenuNextFollowUp(wxCommandEvent& event);
    void OnMenuNextRequest(wxCommandEvent& event);
    void OnMenuNextResponse(wxCommandEvent& event);
    void OnMenuPreviousSameType(wxCommandEvent& event);

    // The hosting sub panel, or null while this panel has none (or it is being destroyed).
    quorvSubPanel* GetHost() const;
    // Whether the message passes the filters, as a row of it would; model lock held.
    bool PassesFilters(quorvMsg* message) const;

    quorvMessageListCtrl* m_listCtrl;
    int64_t m_selectedRow;
    int64_t m_releasedRows;
    // Number of the first message the update has not examined; 0: the next update rebuilds the
    // rows from the oldest stored message. A number, not a store position: the store changes
    // whenever the model lock is let go.
    uint64_t m_nextMessageNumber;
    quorvPrefs* m_prefs;
    quorvBitmap* m_limitIcon;
    quorvBitmapButton* m_previousSameTypeButton;
    quorvBitmapButton* m_nextAnnounceButton;
    quorvBitmapButton* m_nextSyncButton;
    quorvBitmapButton* m_nextFollowUpButton;
    quorvBitmapButton* m_nextRequestButton;
    quorvBitmapButton* m_nextResponseButton;
    quorvBitmapButton* m_nextSameTypeButton;
    quorvBitmapToggleButton* m_autoScrollButton;
    quorvBitmapToggleButton* m_autoJumpButton;
    quorvBitmapButton* m_slowerRateButton;
    quorvLabel* m_updateRateLabel;
    quorvBitmapButton* m_fasterRateButton;
    quorvBitmapButton* m_colourizationButton;
    uint8_t m_memoryCheckCounter;
    uint8_t m_memoryUsage;
    // Set while an update runs: a rebuild with its dialog runs over several slices.
    bool m_updating;
    // A ReloadList asked for while an update runs (a timer inside the progress dialog); done when
    // the update ends.
    bool m_reloadPending;
    // Set by Clear while an update runs: the interrupted walk stops.
    bool m_walkStopped;
    // The update runs as the next slice of one that ran out of time.
    bool m_continuing = false;
    // Numbers of messages that left from inside the store since the last update looked; model
    // lock.
    std::vector<uint64_t> m_leftInside;
    // Called when the stopped update has returned.
    std::function<void()> m_afterStop;
    // Started by an update that ran out of time.
    quorvListSliceTimer m_sliceTimer;
    // References of rows that are gone, given back a few milliseconds at a time: the last
    // reference of a message frees it, and a hundred thousand of them freed at once (the store
    // letting its oldest go under memory pressure, a trim, a rebuild) stall the window. The rows
    // themselves go at once. GUI thread only.
    quorvGoneRows m_gone;
    quorvListSliceTimer m_releaseTimer;
    // Gives back what one hold of the model lock allows of m_gone, or all of it;
    // arms the release timer while some are left.
    void ReleaseGoneReferences(bool all);
    // System memory use in percent, or -1 when it cannot be read. Tests put in their own.
    std::function<int()> m_memorySampler;
    // How long an update may list new messages, from its start, before the rest waits for a slice
    // of its own. While a file is read the messages come faster than a tick can list them; the
    // list's repaint follows each slice, and both together must leave the window answering well
    // within 50 ms. Tests set their own, so that what one update lists does not depend on the
    // machine's speed.
    std::chrono::milliseconds m_updateBudget{12};
    // The wait between two slices of disabling or enabling windows that changed some on the
    // screen: long enough for the toolkit and the X server to draw them in between.
    std::chrono::milliseconds m_greyPause{20};
    // Runs the slices of disabling and enabling windows after the first; tests hold it to see one
    // slice at a time.
    quorvListSliceTimer m_greyTimer;
    // The list control draws from here.
    quorvMessageRowStore m_rowStore;

    // Set by ShowColumn, consumed by the next AutoSizeColumns: that column gets its minimum width.
    // Shared by the class.
    static bool s_widthPending[QUORV_MESSAGE_COLUMN_COUNT];
    // By column index: the user dragged the column's border below its minimum, so it is not given
    // its minimum back, and a narrower list may narrow it further (never out of sight).
    bool m_narrowedByUser[QUORV_MESSAGE_COLUMN_COUNT] = {};
    // The "No." column's width that shows the largest number listed in full (the newest row's).
    int NumberColumnWidth() const;
    // Widens the "No." column when the listed numbers have outgrown it.
    void FitNumberColumn();

private:
    // What UpdateList looks at, as UpdateListWhenChanged last left it.
    using ListState = std::array<uint64_t, 8>;
    ListState ReadListState() const;
    ListState m_listState{};
    bool m_listStateKnown = false;

    void Init();
    // Position of a column index in the list: the number of shown columns below it.
    int ColumnPosition(int column) const;
    bool IsColumnShown(int column) const;
    void SetColumnShown(int column, bool shown);
    // AutoSizeColumns for the list's current size.
    void ResizeColumns();
    // The stored rate after one step, and the label rewritten.
    void StepUpdateRate(bool slower);
    // Drops every row and its message reference.
    void ClearRows();
    // Deselects by selection request.
    void RequestDeselection();
    // Deselects, then selects row by selection request.
    void RequestSelection(int64_t row);
    // Queues ID_MESSAGE_SELECTED with message (may be null) to the hosting sub panel's parent.
    void QueueMessageSelected(quorvMsg* message);
    // Removes from the store every message up to and including the one numbered last.
    void RemoveStoredUpTo(uint64_t last);
    // Drops the first count rows (released ones first) and the stored messages they showed; moves
    // the selection up by count without a notice, or deselects when it was among them. viewTop, the
    // row shown at the top, moves up with the rows.
    void DropTopRows(int64_t count, int64_t& viewTop);
    // Drops the rows whose messages have left the store, at the top and inside; true when any went.
    bool DropLeftRows(int64_t& viewTop);
    // The row store and the control agree on the number of rows.
    void SyncItemCount();

    // The steps of UpdateList.
    struct Progress;
    // Reads the system's memory use at every 10th update.
    void SampleMemoryUse();
    // Under memory pressure with many rows: drops the older half of the rows and their stored
    // messages, so the rest is listed again; kept is the selected message's number when it stays
    // (0 when not). Whether it trimmed.
    bool TrimForMemory(uint64_t& kept);
    // Appends the rows of the stored messages not examined yet that pass the filters. Without
    // progress, stops once the update has run for its budget since start; true when messages are
    // left for another slice.
    bool ListNewMessages(Progress* progress, std::chrono::steady_clock::time_point start);
    // Whether a file being read has stored many more messages meanwhile.
    bool FileOutrunsList();
    // Selects the row of message number, quietly, or deselects when it has none.
    void ReselectKept(uint64_t number);
    // Drops the rows above the list limit and shows the limit icon when any went; true then.
    bool ApplyListLimit(int64_t& viewTop);
    // Scrolls to the newest row, jumps to the newest of the selected type, or keeps the same rows
    // in view after rows went from above them.
    void FollowNewest(bool anyDropped, int64_t viewTop);
    // The row count in the sub panel's title and the detached frame's.
    void ShowTitle();
    // Ends the update: the stop's or reload's follow-up, or the next slice.
    void FinishUpdate(bool listingLeft);
    // The walk from start on, then the update's remaining steps, or the next slice of a rebuild.
    void ListAndFinish(std::chrono::steady_clock::time_point start, int64_t viewTop, bool anyDropped,
                       uint64_t kept);
    // The slice timer's work: a rebuild's next slice, or an update of the rest.
    void RunSlice();
    // Closes the rebuild's dialog, if any, and begins to enable the windows again (thenUngrey).
    void EndProgress(bool thenUngrey = true);
    // The rebuild's dialog, while a rebuild of many rows runs.
    Progress* m_progress = nullptr;
    // The main window's content, disabled while a rebuild runs and enabled again after it, both a
    // slice at a time.
    quorvGreying m_greying;
    // How long one slice of disabling or enabling windows may take, the drawing it causes
    // included.
    std::chrono::steady_clock::duration GreySlice() const;
    // Milliseconds until the next slice of disabling or enabling windows.
    int GreyPause() const;
    // The next slice of enabling the windows again after a rebuild; the timer runs the rest.
    void UngreyStep();
    // A slice of enabling changed windows on the screen since the last tick's update.
    bool m_ungreyDrew = false;
    // Whether the limit icon is shown, once an update has set it.
    bool m_limitShown = false;
    bool m_limitShownKnown = false;
    // Whether the row's message type has its bit in mask.
    bool RowMatches(int64_t row, uint32_t mask) const;
    // 1 << the selected live row's type; 0 without a live selection.
    uint32_t SameTypeMask() const;
    // What an associated-message entry of the context menu does, by its menu id.
    void RunAssociatedEntry(int id);
    // Suppresses the handlers while the panel moves the control's selection itself.
    bool m_quietSelection = false;
    // OnListSize has its scroll waiting for the list's layout.
    bool m_followAfterSize = false;

    wxDECLARE_DYNAMIC_CLASS(quorvMessageListPanel);
    wxDECLARE_EVENT_TABLE();
};
