#include "core/capture/autodump.h"

#include "core/base/log.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/settings/prefs_memory.h"
#include "core/broken_folder.h"
#include "core/fake_devices.h"
#include "core/pcap_read_util.h"
#include "core/run_as.h"
#include "core/store_util.h"
#include "test_util.h"
#include "core/settings/test_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using quorvtest::PcapCapture;
using quorvtest::ReadCapture;
using quorvtest::ReadFile;
using quorvtest::ReadLines;
using quorvtest::ScopedTempDir;
using quorvtest::WriteFile;

namespace
{
struct Frame
{
    struct pcap_pkthdr header;
    std::vector<uint8_t> bytes;
};

// A live frame as libpcap hands it over: tag in the first byte, capture time derived from the tag.
Frame MakeFrame(uint8_t tag, uint32_t capturedLength = 60, uint32_t wireLength = 0)
{
    Frame frame;
    frame.header.ts.tv_sec = 1700000000 + tag;
    frame.header.ts.tv_usec = tag * 1000;
    frame.header.caplen = capturedLength;
    frame.header.len = wireLength ? wireLength : capturedLength;
    frame.bytes.resize(capturedLength);
    for (uint32_t i = 0; i < capturedLength; ++i)
        frame.bytes[i] = uint8_t(i == 0 ? tag : (i * 3 + tag) % 256);
    return frame;
}

class AutoDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogInit(QUORV_LOG_INFO, "log.txt");
        m_memory.m_autoDump = true;
    }
    void TearDown() override
    {
        // Also forgets the lock the dump was opened under, which goes with this test.
        PcapTerminate();
        PcapSetApi(nullptr);
        LogRelease();
    }

    // The interface list as the program has it while the dump runs, with the test's model lock.
    void InterfaceList()
    {
        quorvtest::UseFakeDevices({});
        ASSERT_EQ(PcapInitialize(&m_lock), QUORV_RESULT_NO_INTERFACE);
    }

    // What the packet handler does with a live frame before it dissects it, under the model lock.
    void LiveFrame(const Frame& frame)
    {
        quorvLocker locker(&m_lock);
        PcapUpdateAutoDump(&m_memory);
        PcapWriteAutoDump(&frame.header, frame.bytes.data());
    }
    void LiveFrames(std::initializer_list<uint8_t> tags)
    {
        for (uint8_t tag : tags)
            LiveFrame(MakeFrame(tag));
    }

    void SetPath(const std::string& path)
    {
        quorvLocker locker(&m_lock);
        m_memory.m_dumpFile = wxString(path);
    }

    static std::vector<uint8_t> Tags(const PcapCapture& capture)
    {
        std::vector<uint8_t> tags;
        for (const auto& record : capture.records)
            tags.push_back(record.bytes.empty() ? 0 : record.bytes[0]);
        return tags;
    }

    // Every record of the file, which must be a whole, readable capture.
    static std::vector<uint8_t> ReadTags(const std::string& path)
    {
        PcapCapture capture = ReadCapture(path);
        EXPECT_TRUE(capture.opened) << path << ": " << capture.error;
        EXPECT_TRUE(capture.clean) << path << ": " << capture.error;
        return Tags(capture);
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    std::string DefaultPath() const { return m_tmp.File(quorvtest::ProgramTempName() + "/dump.pcap"); }

    ScopedTempDir m_tmp;
    wxMutex m_lock{wxMUTEX_RECURSIVE};
    quorvPrefsMemory m_memory{&m_lock, quorvtest::SettingsFolder(m_tmp.Path() + "/")};
};

using TagList = std::vector<uint8_t>;
} // namespace

TEST_F(AutoDumpTest, EveryLiveFrameIsInTheFileAtOnce)
{
    ASSERT_EQ(m_memory.m_dumpFile, wxString(DefaultPath()));
    const Frame frames[] = {MakeFrame(1), MakeFrame(2, 40, 1514), MakeFrame(3, 342)};
    for (size_t n = 0; n < 3; ++n)
    {
        SCOPED_TRACE(n);
        LiveFrame(frames[n]);
        // Read while the file is still open: each frame was flushed with it.
        PcapCapture capture = ReadCapture(DefaultPath());
        ASSERT_TRUE(capture.opened) << capture.error;
        EXPECT_TRUE(capture.clean) << capture.error;
        EXPECT_EQ(capture.linkType, 1);
        EXPECT_EQ(capture.snapLength, 65535);
        EXPECT_EQ(capture.versionMajor, 2);
        EXPECT_EQ(capture.versionMinor, 4);
        ASSERT_EQ(capture.records.size(), n + 1);
        for (size_t i = 0; i <= n; ++i)
        {
            const auto& record = capture.records[i];
            EXPECT_EQ(record.seconds, frames[i].header.ts.tv_sec);
            EXPECT_EQ(record.microseconds, frames[i].header.ts.tv_usec);
            EXPECT_EQ(record.capturedLength, frames[i].header.caplen);
            EXPECT_EQ(record.wireLength, frames[i].header.len);
            EXPECT_EQ(record.bytes, frames[i].bytes);
        }
    }
}

TEST_F(AutoDumpTest, FollowsTheSettingsObject)
{
    const std::string path = m_tmp.File("settings.pcap");
    CreatePreferences(&m_lock);
    {
        quorvLocker locker(&m_lock);
        quorvPrefsMemory* memory = GetPreferences()->GetMemory();
        memory->m_autoDump = true;
        memory->m_dumpFile = wxString(path);
    }
    const Frame first = MakeFrame(1), second = MakeFrame(2);
    auto liveFrame = [this](const Frame& frame)
    {
        quorvLocker locker(&m_lock);
        PcapUpdateAutoDump();
        PcapWriteAutoDump(&frame.header, frame.bytes.data());
    };
    liveFrame(first);
    EXPECT_EQ(ReadTags(path), (TagList{1}));
    // Without settings there is no dump.
    ReleasePreferences();
    liveFrame(second);
    EXPECT_FALSE(PcapIsAutoDumpOpen());
    EXPECT_EQ(ReadTags(path), (TagList{1}));
}

TEST_F(AutoDumpTest, SwitchingOffClosesAndSwitchingOnStartsAfresh)
{
    m_memory.m_autoDump = false;
    LiveFrames({1});
    EXPECT_FALSE(Exists(DefaultPath()));

    m_memory.m_autoDump = true;
    LiveFrames({2, 3});
    EXPECT_EQ(ReadTags(DefaultPath()), (TagList{2, 3}));

    m_memory.m_autoDump = false;
    LiveFrames({4});
    EXPECT_FALSE(PcapIsAutoDumpOpen());
    EXPECT_EQ(ReadTags(DefaultPath()), (TagList{2, 3}));

    m_memory.m_autoDump = true;
    LiveFrames({5});
    EXPECT_EQ(ReadTags(DefaultPath()), (TagList{5}));
}

TEST_F(AutoDumpTest, NewPathLeavesTheOldFileCompleteAndStartsWithTheNextFrame)
{
    const std::string a = m_tmp.File("a.pcap"), b = m_tmp.File("b.pcap");
    SetPath(a);
    LiveFrames({1, 2});
    SetPath(b);
    EXPECT_FALSE(Exists(b));
    LiveFrames({3});
    EXPECT_EQ(ReadTags(a), (TagList{1, 2}));
    EXPECT_EQ(ReadTags(b), (TagList{3}));
    // Back to the first path: it is started afresh, not appended to.
    SetPath(a);
    LiveFrames({4});
    EXPECT_EQ(ReadTags(a), (TagList{4}));
    EXPECT_EQ(ReadTags(b), (TagList{3}));
}

TEST_F(AutoDumpTest, CloseKeepsThePathAndTheNextFrameEmptiesTheFile)
{
    const std::function<void()> closers[] = {PcapCloseAutoDump, PcapTerminate};
    for (const auto& close : closers)
    {
        LiveFrames({1, 2});
        close();
        EXPECT_FALSE(PcapIsAutoDumpOpen());
        EXPECT_EQ(ReadTags(DefaultPath()), (TagList{1, 2}));
        LiveFrames({3});
        EXPECT_EQ(ReadTags(DefaultPath()), (TagList{3}));
        PcapCloseAutoDump();
    }
}

TEST_F(AutoDumpTest, MissingFolderMeansNoDumpWhileFramesAreStored)
{
    const std::string folder = m_tmp.File("missing");
    SetPath(folder + "/dump.pcap");
    quorvMsgList store(&m_lock, quorvtest::Limits(QUORV_MEMORY_MODE_COUNT));
    for (uint8_t tag = 1; tag <= 3; ++tag)
    {
        LiveFrames({tag});
        quorvtest::StoreMessage(store, 60);
    }
    EXPECT_EQ(store.GetSize(), 3u);
    EXPECT_FALSE(PcapIsAutoDumpOpen());
    EXPECT_FALSE(Exists(folder));

    // Every live frame tries again.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    LiveFrames({4});
    EXPECT_EQ(ReadTags(folder + "/dump.pcap"), (TagList{4}));
}

// A dump file that cannot be opened is told once, with its path and the reason, however many
// frames come: again only for another reason or path, or after the settings were applied.
TEST_F(AutoDumpTest, FileThatCannotBeOpenedIsToldOnce)
{
    const std::string missing = m_tmp.File("missing/dump.pcap");
    // The folder is walked to from "/": the name missing on the way is the one told.
    const std::string told = "Automatic dump file " + missing +
                             " could not be opened: " + m_tmp.File("missing") +
                             " cannot be opened: No such file or directory";
    PcapTakeAutoDumpNotice();
    SetPath(missing);
    LiveFrames({1, 2, 3});
    EXPECT_EQ(PcapTakeAutoDumpNotice(), told);
    LiveFrames({4, 5});
    EXPECT_EQ(PcapTakeAutoDumpNotice(), "");

    // Another reason for the same path is news.
    ASSERT_EQ(mkdir(m_tmp.File("missing").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    LiveFrames({6});
    EXPECT_EQ(PcapTakeAutoDumpNotice(),
              "Automatic dump file " + missing + " could not be opened: Is a directory");
    ASSERT_EQ(rmdir(missing.c_str()), 0);
    ASSERT_EQ(rmdir(m_tmp.File("missing").c_str()), 0);
    LiveFrames({7});
    EXPECT_EQ(PcapTakeAutoDumpNotice(), told);

    // Applied settings (a close) start over.
    PcapCloseAutoDump();
    LiveFrames({8});
    EXPECT_EQ(PcapTakeAutoDumpNotice(), told);

    // Once the file opened, the same failure later is told again.
    SetPath(m_tmp.File("dump.pcap"));
    LiveFrames({9});
    EXPECT_TRUE(PcapIsAutoDumpOpen());
    SetPath(missing);
    LiveFrames({10});
    EXPECT_EQ(PcapTakeAutoDumpNotice(), told);
    EXPECT_EQ(PcapTakeAutoDumpNotice(), "");
}

TEST_F(AutoDumpTest, PlantedLinksAndForeignFoldersAreNotWrittenThrough)
{
    const std::string victim = m_tmp.File("victim.txt");
    const std::string elsewhere = m_tmp.File("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    const bool root = geteuid() == 0;
    int reader = -1;

    struct Case
    {
        const char* name;
        std::function<void()> plant;
        std::string path;
        bool dumps;
        bool needsRoot;
        // Where the frames are found when they are dumped, when not at path.
        std::string lands;
        // A planted file that must still hold "precious", besides the victim.
        std::string untouched = "";
    };
    const std::string moved = m_tmp.File("moved");
    const Case cases[] = {
        {"link at the default path", [&] { ASSERT_EQ(symlink(victim.c_str(), DefaultPath().c_str()), 0); },
         DefaultPath(), false, false, ""},
        {"link at a chosen path",
         [&] { ASSERT_EQ(symlink(victim.c_str(), m_tmp.File("chosen.pcap").c_str()), 0); },
         m_tmp.File("chosen.pcap"), false, false, ""},
        {"FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(m_tmp.File("fifo").c_str(), 0600), 0); },
         m_tmp.File("fifo"), false, false, ""},
        // Held open for reading but never read: a dump into it would block the capture thread
        // under the model lock once the pipe is full.
        {"FIFO with a reader at the default path",
         [&]
         {
             ASSERT_EQ(mkfifo(DefaultPath().c_str(), 0600), 0);
             reader = open(DefaultPath().c_str(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         DefaultPath(), false, false, ""},
        // Renamed after start and its name linked elsewhere: the dump goes on in the folder held
        // since start, wherever it now is, and nothing reaches the link's target.
        {"program folder renamed, its name a link",
         [&]
         {
             ASSERT_EQ(rename(m_tmp.File(quorvtest::ProgramTempName()).c_str(), moved.c_str()), 0);
             ASSERT_EQ(symlink(elsewhere.c_str(), m_tmp.File(quorvtest::ProgramTempName()).c_str()), 0);
         },
         DefaultPath(), true, false, moved + "/dump.pcap"},
        // The file check, not the folder's owner, decides: the folder was found the user's own
        // when it was opened, and held since.
        {"program folder given to another user since, their file at the name",
         [&]
         {
             ASSERT_EQ(chown(m_tmp.File(quorvtest::ProgramTempName()).c_str(), 65534, 65534), 0);
             WriteFile(DefaultPath(), "precious");
             ASSERT_EQ(chown(DefaultPath().c_str(), 65534, 65534), 0);
         },
         DefaultPath(), false, true, "", DefaultPath()},
        {"program folder given to another user since, the name free",
         [&] { ASSERT_EQ(chown(m_tmp.File(quorvtest::ProgramTempName()).c_str(), 65534, 65534), 0); },
         DefaultPath(), true, true, ""},
        {"second name of another file at a chosen path",
         [&] { ASSERT_EQ(link(victim.c_str(), m_tmp.File("chosen.pcap").c_str()), 0); },
         m_tmp.File("chosen.pcap"), false, false, ""},
        // Only the program's own folder must be ours: a folder the user chose is theirs to choose.
        {"chosen folder of another user", [&] { ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0); },
         elsewhere + "/chosen.pcap", true, true, ""},
        // A folder on the chosen path renamed by its owner and replaced by their link to a folder of
        // root's: the dump would be made there, as root's file.
        {"folder on a chosen path swapped for another user's link",
         [&]
         {
             quorvtest::MakeDir(m_tmp.File("theirs"), 65534, 0755);
             quorvtest::MakeDir(m_tmp.File("theirs/docs"), 65534, 0755);
             ASSERT_EQ(rename(m_tmp.File("theirs/docs").c_str(), m_tmp.File("theirs/docs.old").c_str()), 0);
             quorvtest::MakeLink(elsewhere, m_tmp.File("theirs/docs"), 65534);
         },
         m_tmp.File("theirs/docs/dump.pcap"), false, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        WriteFile(victim, "precious");
        c.plant();
        SetPath(c.path);
        PcapTakeAutoDumpNotice();
        LiveFrames({1, 2});
        EXPECT_EQ(PcapIsAutoDumpOpen(), c.dumps);
        // The user learns why there is no dump, and where it was to be.
        const wxString notice = PcapTakeAutoDumpNotice();
        EXPECT_EQ(notice.empty(), c.dumps) << notice;
        if (!c.dumps)
        {
            EXPECT_TRUE(notice.StartsWith("Automatic dump file " + c.path + " could not be opened: "))
                << notice;
        }
        EXPECT_EQ(ReadFile(victim), "precious");
        if (!c.untouched.empty())
        {
            EXPECT_EQ(ReadFile(c.untouched), "precious");
        }
        EXPECT_FALSE(Exists(elsewhere + "/" + quorvtest::ProgramTempName() + "/dump.pcap"));
        if (!c.dumps || c.path != elsewhere + "/chosen.pcap")
        {
            EXPECT_FALSE(Exists(elsewhere + "/dump.pcap"));
            EXPECT_FALSE(Exists(elsewhere + "/chosen.pcap"));
        }
        if (c.dumps)
        {
            EXPECT_EQ(ReadTags(c.lands.empty() ? c.path : c.lands), (TagList{1, 2}));
        }
        PcapCloseAutoDump();
        // Undo the plant for the next case.
        if (reader >= 0)
        {
            char bytes[64];
            EXPECT_LE(read(reader, bytes, sizeof(bytes)), 0) << "frames were dumped into the FIFO";
            close(reader);
            reader = -1;
        }
        struct stat st;
        if (lstat(m_tmp.File(quorvtest::ProgramTempName()).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        {
            unlink(m_tmp.File(quorvtest::ProgramTempName()).c_str());
            unlink((moved + "/dump.pcap").c_str());
            rename(moved.c_str(), m_tmp.File(quorvtest::ProgramTempName()).c_str());
        }
        if (root)
            chown(m_tmp.File(quorvtest::ProgramTempName()).c_str(), 0, 0);
        unlink(DefaultPath().c_str());
        unlink(m_tmp.File("chosen.pcap").c_str());
        unlink((elsewhere + "/chosen.pcap").c_str());
        if (root)
            chown(elsewhere.c_str(), 0, 0);
    }
}

TEST_F(AutoDumpTest, WriteFailureKeepsTheFileReadable)
{
    const std::string folder = m_tmp.File("full");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/dump.pcap";
    const std::string log = m_tmp.File(quorvtest::ProgramTempName() + "/log.txt");

    auto result = quorvtest::RunInBrokenFolder(
        folder, quorvtest::BrokenFolder::Full,
        [&]
        {
            SetPath(path);
            LiveFrames({1, 2});
        },
        [&]
        {
            // Records larger than a page cannot hide in the file's last page.
            for (uint8_t tag = 3; tag <= 5; ++tag)
                LiveFrame(MakeFrame(tag, 5000));
            if (ReadTags(path) != TagList{1, 2} || ::testing::Test::HasFailure())
                return false;
            int failures = 0;
            for (const auto& line : ReadLines(log))
                failures +=
                    line.find("ERROR - Automatic dump could not be written: No space left on device") !=
                    std::string::npos;
            if (failures != 1)
                return false;
            // Once there is room again the dump goes on after the last whole record.
            unlink((folder + "/filler").c_str());
            LiveFrame(MakeFrame(6, 5000));
            return ReadTags(path) == TagList{1, 2, 6} && !::testing::Test::HasFailure();
        });
    if (result == quorvtest::BrokenFolderResult::Unsupported)
        GTEST_SKIP() << "no private mounts on this machine";
    EXPECT_EQ(result, quorvtest::BrokenFolderResult::Passed);
}

// A close from the GUI thread waits for the frame a capture thread is dumping, also when no dump
// has been opened since the previous close: the capture thread may be just about to open one.
TEST_F(AutoDumpTest, CloseWaitsForTheFrameBeingDumped)
{
    InterfaceList();
    LiveFrames({1});
    PcapCloseAutoDump();

    std::atomic<bool> inFrame{false};
    std::thread capture(
        [&]
        {
            quorvLocker locker(&m_lock);
            inFrame = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            LiveFrame(MakeFrame(2));
        });
    while (!inFrame)
        std::this_thread::yield();
    PcapCloseAutoDump();
    capture.join();
    EXPECT_FALSE(PcapIsAutoDumpOpen()) << "the close did not wait for the frame";
    EXPECT_EQ(ReadTags(DefaultPath()), (TagList{2}));
}

TEST_F(AutoDumpTest, ClosingWhileFramesAreDumpedKeepsWholeRecords)
{
    InterfaceList();
    constexpr int kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread capture(
        [&]
        {
            for (int i = 0; i < kFrames; ++i)
                LiveFrame(MakeFrame(uint8_t(i)));
            done = true;
        });
    int closes = 0;
    while (!done)
    {
        PcapCloseAutoDump();
        ++closes;
    }
    capture.join();
    EXPECT_GT(closes, 0);

    // The file holds the frames since the last reopen, each whole.
    const TagList tags = ReadTags(DefaultPath());
    ASSERT_FALSE(tags.empty());
    for (size_t i = 1; i < tags.size(); ++i)
        EXPECT_EQ(tags[i], uint8_t(tags[i - 1] + 1)) << "record " << i;
    EXPECT_EQ(tags.back(), uint8_t(kFrames - 1));
    // A write that met a close half-way would have failed on the closed descriptor.
    for (const auto& line : ReadLines(m_tmp.File(quorvtest::ProgramTempName() + "/log.txt")))
        EXPECT_EQ(line.find("Automatic dump could not be written"), std::string::npos) << line;
}

// The process may exit while a capture thread still dumps a frame (the frame's shut-down does not
// wait for detached threads): what the thread uses must not be destroyed under it.
TEST_F(AutoDumpTest, DumpingThreadSurvivesTheExitOfTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    SetPath(m_tmp.File("dumped while the process exits.pcap"));
    EXPECT_EXIT(
        {
            std::thread(
                [this]
                {
                    for (uint8_t tag = 0;; ++tag)
                    {
                        LiveFrame(MakeFrame(tag));
                        PcapCloseAutoDump();
                    }
                })
                .detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
