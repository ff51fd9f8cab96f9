/*
 * Loads one line of text into the message colours when the object is made and writes the line back
 * when it is destroyed. Both directions walk kColours, a table of member pointers, so that table
 * sets the order of the numbers in the file. The file is read and committed outside the model
 * lock, which covers only the copying of the fields.
 */
#include "core/settings/prefs_colouring.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

namespace
{
// A colour added to kColours needs one more "%ld" here and one more argument in the destructor's
// Printf.
const char kFormat[] = "%d, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld, %ld";

// Colours are RGB values in 24 bits.
constexpr int64_t kMaxColour = 0xFFFFFF;

// The colours in file order.
constexpr int kColourCount = 13;
// Moving an entry would give the colours of files already written to other message types.
int64_t quorvPrefsColouring::*const kColours[kColourCount] = {
    &quorvPrefsColouring::m_syncColour,
    &quorvPrefsColouring::m_delayReqColour,
    &quorvPrefsColouring::m_pdelayReqColour,
    &quorvPrefsColouring::m_pdelayRespColour,
    &quorvPrefsColouring::m_monitoringReqColour,
    &quorvPrefsColouring::m_monitoringRespColour,
    &quorvPrefsColouring::m_followUpColour,
    &quorvPrefsColouring::m_delayRespColour,
    &quorvPrefsColouring::m_pdelayRespFollowUpColour,
    &quorvPrefsColouring::m_announceColour,
    &quorvPrefsColouring::m_signallingColour,
    &quorvPrefsColouring::m_managementColour,
    &quorvPrefsColouring::m_otherColour,
};
} // namespace

quorvPrefsColouring::quorvPrefsColouring(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_COLOURING, lock), m_file(folder, "colourization.tvx")
{
    std::string text;
    if (m_file.LoadText(text) != quorvSettingsSource::Read)
        return;
    int32_t active = 0;
    int64_t c[kColourCount] = {};
    // All or nothing: a short line would otherwise mix the user's colours with defaults.
    quorvLineScanner scan(text);
    if (!scan.ReadInt32(active) || !scan.Expect(',') || !scan.ReadInt64List(c, kColourCount))
        return;
    // A value outside its range keeps its default alone: the line itself is whole.
    quorvLocker locker(m_lock);
    if (active == 0 || active == 1)
        m_active = active;
    // If the third colour reads 16777216, one above kMaxColour, m_pdelayReqColour stays at
    // 0xFFE3BB and the other colours are still taken.
    for (int i = 0; i < kColourCount; ++i)
        if (quorvInRange(c[i], 0, kMaxColour))
            this->*kColours[i] = c[i];
}

quorvPrefsColouring::~quorvPrefsColouring()
{
    quorvSettingsWriter writer;
    {
        quorvLocker locker(m_lock);
        long c[kColourCount];
        for (int i = 0; i < kColourCount; ++i)
            c[i] = static_cast<long>(this->*kColours[i]);
        writer.Printf(kFormat, static_cast<int>(m_active), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                      c[8], c[9], c[10], c[11], c[12]);
    }
    m_file.Commit(writer);
}
