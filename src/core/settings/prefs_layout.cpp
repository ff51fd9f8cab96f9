/*
 * Fills the layout fields with defaults, overlays them with the valid values of a text file and
 * writes them all back on destruction. The file carries no names: a value is known by its line
 * number and its place in the line, so Read and Write must agree on one order. Defaults have to be
 * set before reading, because reading leaves a field untouched when its line is missing or fails
 * its check.
 */
#include "core/settings/prefs_layout.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"

#include <string>
#include <vector>
#include <wx/stdpaths.h>

namespace
{
const int kColumnsPerLine = 4;
const int kColumnLines = quorvPrefsLayout::kColumnCount / kColumnsPerLine;

// A line's values count only when every value of its pattern parses.
bool ParseInts(const std::string& line, int count, int32_t* values)
{
    return quorvLineScanner(line).ReadInt32List(values, count);
}

// A window rectangle: any position (screens left of or above the main one have negative ones),
// and a size that is -1 (maximised, or never detached) or at least one pixel.
bool IsValidRectangle(const int32_t* v)
{
    // Width and height are judged separately: "-1920, 0, 800, 600" passes, while a width of 0 or
    // -2 refuses the rectangle.
    return (v[2] == -1 || v[2] >= 1) && (v[3] == -1 || v[3] >= 1);
}

// A ratio outside 0..1 (or not a number) would put a sash outside its splitter.
void ApplyRatio(double value, double& field)
{
    if (value >= 0.0 && value <= 1.0)
        field = value;
}

// Lines of one column table are applied until one does not parse; the rest keep their values.
void ReadColumns(const std::vector<std::string>& lines, size_t first, bool* columns)
{
    for (int i = 0; i < kColumnLines; ++i)
    {
        int32_t v[kColumnsPerLine];
        // If the third line of a table is damaged, columns 0 to 7 come from the file and 8 to 31
        // keep their defaults.
        if (first + i >= lines.size() || !ParseInts(lines[first + i], kColumnsPerLine, v))
            return;
        for (int j = 0; j < kColumnsPerLine; ++j)
            columns[i * kColumnsPerLine + j] = v[j] > 0;
    }
}

void WriteColumns(quorvSettingsWriter& out, const bool* columns)
{
    for (int i = 0; i < kColumnLines; ++i)
    {
        const bool* c = columns + i * kColumnsPerLine;
        // Writes exactly four values, so it must change together with kColumnsPerLine.
        out.Printf("%d, %d, %d, %d\n", c[0] ? 1 : 0, c[1] ? 1 : 0, c[2] ? 1 : 0, c[3] ? 1 : 0);
    }
}
} // namespace

quorvPrefsLayout::quorvPrefsLayout(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_LAYOUT, lock), m_file(folder, "layout.tvx")
{
    SetDefaults();
    Read();
}

quorvPrefsLayout::~quorvPrefsLayout()
{
    quorvLocker lock(m_lock);
    Write();
}

bool quorvPrefsLayout::IsOfferedUpdateRate(int32_t milliseconds)
{
    if (milliseconds >= 200 && milliseconds <= 1000)
        return milliseconds % 100 == 0;
    // 1500 lies between the two ranges and is refused here by the lower bound; 2500 is refused by
    // the remainder.
    return milliseconds >= 2000 && milliseconds <= 5000 && milliseconds % 1000 == 0;
}

void quorvPrefsLayout::SetDefaults()
{
    m_frameX = m_frameY = m_frameWidth = m_frameHeight = -1;
    m_mainSashRatio = 0.5;
    m_messagesSashRatio = 0.5;
    m_detailsSashRatio = 0.5;
    m_devicesSashRatio = 0.6;
    for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
    {
        m_panelHidden[p] = false;
        for (int i = 0; i < 4; ++i)
            m_panelRect[p][i] = -1;
    }
    m_updateRate = 200;
    for (int i = 0; i < kColumnCount; ++i)
        m_messageColumns[i] = m_deviceColumns[i] = true;
    m_autoDelete = true;
    m_inactivityDuration = 60;
    m_openDir = wxStandardPaths::Get().GetDocumentsDir();
    m_saveDir = m_openDir;
}

// Every line is parsed on its own, so a damaged line costs only its own values.
void quorvPrefsLayout::Read()
{
    quorvLocker lock(m_lock);
    std::vector<std::string> lines;
    if (m_file.LoadLines(lines) != quorvSettingsSource::Read)
        return;
    // Pads a short file with empty lines and drops surplus ones, so the fixed indexes up to 26
    // need no size check. The count is 3 lines, 4 panels, the rate, 16 column lines, the deletion
    // line and 2 folders.
    lines.resize(27);

    int32_t v[4];
    if (ParseInts(lines[0], 4, v) && IsValidRectangle(v))
    {
        m_frameX = v[0];
        m_frameY = v[1];
        m_frameWidth = v[2];
        m_frameHeight = v[3];
    }
    double r[4];
    if (quorvLineScanner(lines[1]).ReadDoubleList(r, 4))
    {
        // Each ratio is judged alone: "0.3, 1.7, 0.5, 0.6" sets three of them and leaves
        // m_messagesSashRatio at 0.5.
        ApplyRatio(r[0], m_mainSashRatio);
        ApplyRatio(r[1], m_messagesSashRatio);
        ApplyRatio(r[2], m_detailsSashRatio);
        ApplyRatio(r[3], m_devicesSashRatio);
    }
    if (ParseInts(lines[2], QUORV_PANEL_COUNT, v))
        for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
            m_panelHidden[p] = v[p] > 0;
    for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
        if (ParseInts(lines[3 + p], 4, v) && IsValidRectangle(v))
            for (int i = 0; i < 4; ++i)
                m_panelRect[p][i] = v[i];
    // A rate the menu does not offer keeps the default.
    if (ParseInts(lines[7], 1, v) && IsOfferedUpdateRate(v[0]))
        m_updateRate = v[0];
    ReadColumns(lines, 8, m_messageColumns);
    ReadColumns(lines, 8 + kColumnLines, m_deviceColumns);
    if (ParseInts(lines[24], 2, v))
    {
        m_autoDelete = v[0] > 0;
        // A duration below 1 does not void the flag: "1, 0" turns deletion on and keeps the 60
        // seconds.
        if (v[1] >= 1)
            m_inactivityDuration = v[1];
    }
    wxString folder = quorvFromLocal(lines[25]);
    if (!folder.empty())
        m_openDir = folder;
    folder = quorvFromLocal(lines[26]);
    if (!folder.empty())
        m_saveDir = folder;
}

// Takes no lock itself; the destructor holds it around the call.
void quorvPrefsLayout::Write() const
{
    quorvSettingsWriter out;
    out.Printf("%d, %d, %d, %d\n", static_cast<int>(m_frameX), static_cast<int>(m_frameY),
               static_cast<int>(m_frameWidth), static_cast<int>(m_frameHeight));
    // Four decimals round a ratio by at most 0.00005, a tenth of a pixel on a splitter 2000 pixels
    // wide.
    out.Printf("%.4lf, %.4lf, %.4lf, %.4lf\n", m_mainSashRatio, m_messagesSashRatio, m_detailsSashRatio,
               m_devicesSashRatio);
    out.Printf("%d, %d, %d, %d\n", m_panelHidden[0] ? 1 : 0, m_panelHidden[1] ? 1 : 0,
               m_panelHidden[2] ? 1 : 0, m_panelHidden[3] ? 1 : 0);
    for (int p = 0; p < QUORV_PANEL_COUNT; ++p)
        out.Printf("%d, %d, %d, %d\n", static_cast<int>(m_panelRect[p][0]),
                   static_cast<int>(m_panelRect[p][1]), static_cast<int>(m_panelRect[p][2]),
                   static_cast<int>(m_panelRect[p][3]));
    out.Printf("%d\n", static_cast<int>(m_updateRate));
    WriteColumns(out, m_messageColumns);
    WriteColumns(out, m_deviceColumns);
    out.Printf("%d, %d\n", m_autoDelete ? 1 : 0, static_cast<int>(m_inactivityDuration));
    // Each folder has a line of its own, since Read takes the whole line as the path, commas and
    // blanks included.
    out.Printf("%s\n", quorvToLocalLine(m_openDir).c_str());
    out.Printf("%s\n", quorvToLocalLine(m_saveDir).c_str());
    m_file.Commit(out);
}
