#include "core/settings/prefs_memory.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_scan.h"
#include "core/base/temp_folder.h"

#include <vector>

namespace
{
// Longest dump path taken from the file, in bytes.
constexpr size_t kMaxPathBytes = 4095;

// A limit outside the dialog's range takes the nearest end of it, so the dialog shows what the
// store will use and every block count selects one of its entries.
void ApplyLimit(int64_t value, uint32_t low, uint32_t high, uint32_t& field)
{
    field = static_cast<uint32_t>(value < low ? low : value > high ? high : value);
}
} // namespace

quorvPrefsMemory::quorvPrefsMemory(wxMutex* lock, quorvSettingsFolderRef folder)
    : quorvClass(QUORV_CLASS_PREFS_MEMORY, lock), m_file(folder, "memory.tvx")
{
    wxString tempDir = quorvGetProgramTempDir();
    if (!tempDir.empty())
        m_dumpFile = tempDir + "/dump.pcap";

    std::vector<std::string> lines;
    if (m_file.LoadLines(lines) != quorvSettingsSource::Read)
        return;
    quorvLocker locker(m_lock);

    // Line 1: mode and the three limits. Read as signed wide numbers, so that "-1" is refused
    // instead of wrapping to four billion.
    int32_t mode = 0;
    int64_t limits[3] = {};
    if (!lines.empty())
    {
        quorvLineScanner scan(lines[0]);
        if (scan.ReadInt32(mode) && scan.Expect(',') && scan.ReadInt64List(limits, 3))
        {
            if (mode >= QUORV_MEMORY_MODE_COUNT && mode <= QUORV_MEMORY_MODE_USAGE)
                m_mode = mode;
            ApplyLimit(limits[0], kMinBlocks, kMaxBlocks, m_maxBlocks);
            ApplyLimit(limits[1], kMinMessages, kMaxMessages, m_maxMessages);
            ApplyLimit(limits[2], kMinAge, kMaxAge, m_maxAge);
        }
    }

    // Line 2: the dump flag, a comma, blanks, then the path to the end of the line (blanks in it
    // included). The line is split by itself, so an empty path cannot pull in the next line. The
    // path is converted in the user's locale, never the C locale, which refuses non-ASCII text.
    int32_t flag = 0;
    if (lines.size() > 1)
    {
        quorvLineScanner scan(lines[1]);
        if (scan.ReadInt32(flag) && scan.Expect(','))
        {
            scan.SkipSpace();
            wxString path = quorvFromLocalCut(scan.Rest(), kMaxPathBytes);
            if (!path.empty())
            {
                m_autoDump = flag > 0;
                m_dumpFile = path;
            }
        }
    }

    // Line 3: the message list limit.
    int64_t listLimit = 0;
    if (lines.size() > 2 && quorvLineScanner(lines[2]).ReadInt64(listLimit))
        ApplyLimit(listLimit, kMinListLimit, kMaxListLimit, m_listLimit);
}

quorvPrefsMemory::~quorvPrefsMemory()
{
    quorvSettingsWriter writer;
    {
        quorvLocker locker(m_lock);
        writer.Printf("%d, %u, %u, %u\n", static_cast<int>(m_mode), static_cast<unsigned>(m_maxBlocks),
                      static_cast<unsigned>(m_maxMessages), static_cast<unsigned>(m_maxAge));
        writer.Printf("%d, %s\n", m_autoDump ? 1 : 0, quorvToLocalLine(m_dumpFile).c_str());
        writer.Printf("%u\n", static_cast<unsigned>(m_listLimit));
    }
    m_file.Commit(writer);
}
