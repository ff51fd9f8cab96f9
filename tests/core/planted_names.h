// What another user may have put at a name a person chose for a save, for the tests of every save
// (the capture saves and the event log's): each thing must be refused, the refusal told, and what
// was planted, or what it leads to, left as it was.
#pragma once

#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvtest
{
enum class Plant
{
    // A link of kTestUser's in a folder of theirs, to a file of the test's: root saving into a
    // user's folder.
    ForeignLink,
    // The same link to a name where nothing is yet, which a followed save would make.
    ForeignLinkToNothing,
    Fifo,
    // A FIFO held open for reading, so that an open for writing would not fail by itself.
    FifoWithReader,
    // A second name of a file of the test's (a hard link).
    SecondName,
    Device,
    // A folder of kTestUser's on the way to the name, renamed by them and replaced by their link to
    // a folder of the test's: the save would be made there.
    SwappedFolder,
};

struct PlantCase
{
    Plant plant;
    const char* name;
    bool needsRoot;
    // The reason given, after the path, for what stands at the name itself.
    const char* refusal;
};

inline std::vector<PlantCase> PlantCases()
{
    return {
        {Plant::ForeignLink, "another user's link", true, "is a link another user placed (uid 65534)"},
        {Plant::ForeignLinkToNothing, "another user's link to nothing", true,
         "is a link another user placed (uid 65534)"},
        {Plant::Fifo, "FIFO nobody reads", false, "is a FIFO"},
        {Plant::FifoWithReader, "FIFO with a reader", false, "is a FIFO"},
        {Plant::SecondName, "second name of another file", false, "has 2 names (hard links)"},
        {Plant::Device, "device", false, "is a device"},
        {Plant::SwappedFolder, "a folder on the way swapped for another user's link", true,
         "is a link another user placed (uid 65534)"},
    };
}

// Plants the case in folder (the test's own) for the object's life.
class PlantedName
{
public:
    PlantedName(const std::string& folder, Plant plant)
        : m_victim(folder + "/victim.txt"), m_nothing(folder + "/nothing.txt"), m_user(folder + "/user")
    {
        WriteFile(m_victim, "precious\n");
        switch (plant)
        {
        case Plant::ForeignLink:
        case Plant::ForeignLinkToNothing:
            MakeDir(m_user, kTestUser, 0755);
            m_path = m_user + "/chosen";
            MakeLink(plant == Plant::ForeignLink ? m_victim : m_nothing, m_path, kTestUser);
            break;
        case Plant::Fifo:
        case Plant::FifoWithReader:
            m_path = folder + "/chosen";
            EXPECT_EQ(mkfifo(m_path.c_str(), 0666), 0);
            if (plant == Plant::FifoWithReader)
                m_reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_TRUE(plant == Plant::Fifo || m_reader >= 0);
            break;
        case Plant::SecondName:
            m_path = folder + "/chosen";
            EXPECT_EQ(link(m_victim.c_str(), m_path.c_str()), 0);
            break;
        case Plant::Device:
            m_path = "/dev/full";
            break;
        case Plant::SwappedFolder:
            MakeDir(m_user, kTestUser, 0755);
            MakeDir(m_user + "/docs", kTestUser, 0755);
            EXPECT_EQ(rename((m_user + "/docs").c_str(), (m_user + "/docs.old").c_str()), 0);
            MakeLink(folder, m_user + "/docs", kTestUser);
            m_path = m_user + "/docs/nothing.txt";
            break;
        }
    }
    ~PlantedName()
    {
        if (m_reader >= 0)
            close(m_reader);
        if (m_path != "/dev/full")
            unlink(m_path.c_str());
        unlink((m_user + "/docs").c_str());
        rmdir((m_user + "/docs.old").c_str());
        rmdir(m_user.c_str());
        unlink(m_victim.c_str());
        unlink(m_nothing.c_str());
    }
    PlantedName(const PlantedName&) = delete;
    PlantedName& operator=(const PlantedName&) = delete;

    const std::string& Path() const { return m_path; }
    // What the save must say: another user's link is refused for leading to what that user does
    // not own, a file the test's (root's, or the runner's) or a folder of it.
    std::string Refusal(const PlantCase& c) const
    {
        const std::string owner = std::to_string(geteuid());
        if (c.plant == Plant::ForeignLink)
            return m_path + " " + c.refusal + ", leading to " + m_victim + ", which belongs to uid " + owner;
        if (c.plant == Plant::SwappedFolder)
            return m_user + "/docs " + c.refusal + ", leading to " +
                   m_nothing.substr(0, m_nothing.rfind('/')) + ", which belongs to uid " + owner;
        if (c.plant == Plant::ForeignLinkToNothing)
            return m_path + " " + c.refusal + ", leading to " + m_nothing +
                   ", to be made in a folder of uid " + owner;
        return m_path + " " + c.refusal;
    }

    // Nothing was written through what was planted, and nothing was made where it leads.
    ::testing::AssertionResult LeftAsItWas() const
    {
        if (ReadFile(m_victim) != "precious\n")
            return ::testing::AssertionFailure()
                   << "the file behind the name now holds: " << ReadFile(m_victim);
        struct stat st;
        if (lstat(m_nothing.c_str(), &st) == 0)
            return ::testing::AssertionFailure() << "a file was made where the link leads";
        char bytes[64];
        if (m_reader >= 0 && read(m_reader, bytes, sizeof(bytes)) > 0)
            return ::testing::AssertionFailure() << "bytes were written into the FIFO";
        return ::testing::AssertionSuccess();
    }

private:
    std::string m_path;
    std::string m_victim;
    std::string m_nothing;
    std::string m_user;
    int m_reader = -1;
};
} // namespace quorvtest
