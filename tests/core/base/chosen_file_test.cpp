// Removing a name a person chose (the old automatic dump): the name itself goes, never what a link
// there leads to, whoever placed the link. Needs root to make the owners; every case lives in a
// private /tmp.
#include "core/base/chosen_file.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using quorvtest::MakeDir;
using quorvtest::MakeFile;
using quorvtest::MakeLink;

namespace
{
const uid_t kUser = quorvtest::kTestUser;

class ChosenFileTest : public quorvtest::AsOtherUsersTest
{
};

// A name counts as present even when it is a link that leads nowhere, because lstat looks at the
// link itself. With stat, /tmp/c/u/dangling.pcap would seem gone before anything had removed it.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
} // namespace

TEST_F(ChosenFileTest, RemovingANameRemovesALinkThereNotWhatItLeadsTo)
{
    struct Case
    {
        const char* name;
        uid_t runner;
        const char* path;
        // What must still stand afterwards; empty when nothing but the name was there.
        const char* kept;
        // The refusal; empty when the name must be gone.
        const char* refusal;
    };
    const Case cases[] = {
        {"a file of the user's", kUser, "/tmp/c/u/old.pcap", "", ""},
        {"the user's link to a capture of theirs", kUser, "/tmp/c/u/dump.pcap",
         "/tmp/c/u/caps/important.pcap", ""},
        {"root's link in root's folder", 0, "/tmp/c/r/dump.pcap", "/tmp/c/r/important.pcap", ""},
        {"the user's link to root's file, removed by root", 0, "/tmp/c/u/toroot.pcap",
         "/tmp/c/r/important.pcap", ""},
        {"a link that leads nowhere", kUser, "/tmp/c/u/dangling.pcap", "", ""},
        {"a folder at the name", kUser, "/tmp/c/u/caps/sub", "/tmp/c/u/caps/sub",
         "/tmp/c/u/caps/sub cannot be removed: Is a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The whole tree is built again for each row, since a removal in one row must not change
        // what the next one starts from.
        quorvtest::InPrivateTmp(
            [&c]
            {
                MakeDir("/tmp/c", 0, 0755);
                MakeDir("/tmp/c/r", 0, 0755);
                MakeFile("/tmp/c/r/important.pcap", "root's capture", 0, 0600);
                MakeLink("/tmp/c/r/important.pcap", "/tmp/c/r/dump.pcap", 0);
                MakeDir("/tmp/c/u", kUser, 0755);
                MakeDir("/tmp/c/u/caps", kUser, 0755);
                MakeDir("/tmp/c/u/caps/sub", kUser, 0755);
                MakeFile("/tmp/c/u/caps/important.pcap", "the user's capture", kUser, 0644);
                MakeFile("/tmp/c/u/old.pcap", "old dump", kUser, 0644);
                // A relative target is resolved from the folder that holds the link, so this leads
                // to /tmp/c/u/caps/important.pcap, the file the second row expects to keep.
                MakeLink("caps/important.pcap", "/tmp/c/u/dump.pcap", kUser);
                MakeLink("/tmp/c/r/important.pcap", "/tmp/c/u/toroot.pcap", kUser);
                MakeLink("/tmp/c/u/nothing.pcap", "/tmp/c/u/dangling.pcap", kUser);
                const int code = quorvtest::RunAs(
                    c.runner, "/tmp/c/u", "/tmp",
                    [&c]
                    {
                        // Starting from a text no row expects makes a successful removal that
                        // leaves the refusal untouched fail the comparison with "".
                        std::string refusal = "unset";
                        const bool removed = quorvRemoveChosenFile(c.path, refusal);
                        // The first half ties the result to the row: an empty refusal needs true,
                        // a filled one false. For /tmp/c/u/caps/sub the call must return false and
                        // give the whole "Is a directory" text.
                        if (removed != (*c.refusal == '\0') || refusal != c.refusal)
                        {
                            fprintf(stderr, "removed %d, refusal \"%s\"\n", removed, refusal.c_str());
                            return 1;
                        }
                        return 0;
                    });
                EXPECT_EQ(code, 0);
                if (*c.refusal == '\0')
                {
                    EXPECT_FALSE(Exists(c.path)) << "the name is still there";
                }
                // In the folder row the kept path is the chosen path itself, so this checks that
                // the refused name still stands.
                if (*c.kept != '\0')
                {
                    EXPECT_TRUE(Exists(c.kept)) << c.kept << " was removed";
                }
                // Both captures are compared by content in every row, which also catches one that
                // still exists but was emptied or overwritten.
                EXPECT_EQ(quorvtest::ReadFile("/tmp/c/r/important.pcap"), "root's capture");
                EXPECT_EQ(quorvtest::ReadFile("/tmp/c/u/caps/important.pcap"), "the user's capture");
            });
    }
}
