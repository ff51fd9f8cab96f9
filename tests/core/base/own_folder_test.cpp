// Which places the walk from "/" accepts, tried with the names another user could place on the
// way: links, folders open to others' writes, folders of theirs. Needs root to make them; every
// case lives in a private /tmp, so the machine's is never touched.
#include "core/base/own_folder.h"
#include "core/settings/unreadable_file.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using quorvtest::MakeDir;
using quorvtest::MakeFile;
using quorvtest::MakeLink;
using quorvtest::TreeFingerprint;

namespace
{
const uid_t kUser = quorvtest::kTestUser;

class OwnFolderTest : public quorvtest::AsOtherUsersTest
{
};

// A place the walk accepts (refusal empty) or the refusal it must give.
struct WalkCase
{
    const char* name;
    // Uid the walk runs under. With 0 the test calls CheckWalk directly, any other value goes
    // through RunAs.
    uid_t runner;
    const char* path;
    // Handed to OpenPlace, and it matters for the last folder. /tmp/w/sticky, root's with mode
    // 1777, is refused with false and accepted with true, for root and for the user alike.
    bool rootSticky;
    // "$ME" stands for the runner's uid.
    std::string refusal;
    // Compared just for accepted places; in rows with a refusal the value has no effect.
    bool throughLink;
};

// 0 when OpenPlace gave what the case says; otherwise 1, with what it gave on stderr.
int CheckWalk(const WalkCase& c)
{
    const quorvOwnFolder place = quorvOwnFolder::OpenPlace(c.path, c.rootSticky);
    // Read here and not where the table is built, because this function runs under the row's uid
    // and the refusal must name that one.
    const std::string uid = std::to_string(geteuid());
    std::string expected = c.refusal;
    const size_t me = expected.find("$ME");
    if (me != std::string::npos)
        expected.replace(me, 3, uid);
    // A refused place must be closed and give the exact text. An accepted one must have no refusal
    // and must return the path as it was asked for: "sticky/../plain" stays as written, and a path
    // through a link is not replaced by the folder it leads to.
    const bool right = !c.refusal.empty()
                           ? !place.IsOpen() && place.Refusal() == expected
                           : place.IsOpen() && place.Refusal().empty() &&
                                 place.ThroughLink() == c.throughLink && place.Path() == c.path;
    // The return value says no more than right or wrong, so what the walk really gave is printed
    // here, where it is still known.
    if (!right)
        fprintf(stderr, "%s (as uid %s): open %d, through a link %d, refusal \"%s\"; expected \"%s\"\n",
                c.name, uid.c_str(), place.IsOpen(), place.ThroughLink(), place.Refusal().c_str(),
                expected.c_str());
    return right ? 0 : 1;
}
} // namespace

// One walk from "/": every name on the way placed by root or the running user, no folder on the
// way open to others' writes but root's sticky ones, and the last folder the user's own (or with
// rootSticky a sticky one of root's). Nothing is made or changed on the way.
TEST_F(OwnFolderTest, APlaceIsTheUsersOnlyWhenEveryNameOnTheWayIs)
{
    const std::string user = std::to_string(kUser);
    // "$ME" stays in the text because the table is built once for rows with different runners;
    // CheckWalk puts the uid in.
    const std::string notMine = ", not to this user (uid $ME)";
    // Refusals are compared whole, so the advice in them is checked too. Mode 0775 gets `chmod
    // g-w`, as just the group bit is loose, and 0777 gets `chmod go-w`, while the sticky folders
    // with mode 1777 are refused without a command. A change to a mode in the tree below must be
    // made in these texts as well.
    const WalkCase cases[] = {
        {"a folder of root's", 0, "/tmp/w/plain", false, "", false},
        {"a relative path from the current folder /tmp/w", 0, "sticky/../plain", false, "", false},
        {"another user's link at a middle name", 0, "/tmp/w/links/theirs/inner", false,
         "/tmp/w/links/theirs is a link that belongs to uid " + user + notMine, false},
        {"a group-writable folder above", 0, "/tmp/w/group/inner", false,
         "/tmp/w/group may be written by other users (mode 0775); `chmod g-w /tmp/w/group` lets Quorvane use "
         "it",
         false},
        {"a world-writable folder above", 0, "/tmp/w/world/inner", false,
         "/tmp/w/world may be written by other users (mode 0777); `chmod go-w /tmp/w/world` lets Quorvane "
         "use it",
         false},
        {"a sticky folder of root's above", kUser, "/tmp/w/sticky/mine", false, "", false},
        {"a sticky folder of the user's own above", kUser, "/tmp/w/usticky/mine", false,
         "/tmp/w/usticky may be written by other users (mode 1777)", false},
        {"a folder of another user's above", 0, "/tmp/w/uhome/data", false,
         "/tmp/w/uhome belongs to uid " + user + notMine, false},
        {"the user's absolute link", kUser, "/tmp/w/uhome/abs", false, "", true},
        {"the user's relative link", kUser, "/tmp/w/uhome/rel", false, "", true},
        {"the user's link through root's link", kUser, "/tmp/w/links/rootlink/uhome/abs/../uhome/rel", false,
         "", true},
        // The kernel leaves a link's target by its own "..": /tmp/w/sticky, not /tmp/w/links.
        {"\"..\" after a link", kUser, "/tmp/w/links/toinner/../mine", false, "", true},
        {"a link loop", 0, "/tmp/w/links/loop", false,
         "/tmp/w/links/loop cannot be opened: Too many levels of symbolic links", false},
        {"a name missing", 0, "/tmp/w/plain/missing/inner", false,
         "/tmp/w/plain/missing cannot be opened: No such file or directory", false},
        {"a file on the way", 0, "/tmp/w/file/inner", false, "/tmp/w/file is not a folder", false},
        {"a last folder of another user's", 0, "/tmp/w/uhome", false,
         "/tmp/w/uhome belongs to uid " + user + notMine, false},
        {"a last folder of root's for the user", kUser, "/tmp/w/plain", false,
         "/tmp/w/plain belongs to uid 0, not to this user (uid $ME)", false},
        {"a last folder of root's, sticky", kUser, "/tmp/w/sticky", true, "", false},
        {"a last folder of root's, sticky, not asked for", kUser, "/tmp/w/sticky", false,
         "/tmp/w/sticky belongs to uid 0, not to this user (uid $ME)", false},
        {"a last folder of root's open to all, as root", 0, "/tmp/w/sticky", false,
         "/tmp/w/sticky may be written by other users (mode 1777)", false},
        {"a last folder of root's open to all, as root, for a temporary folder", 0, "/tmp/w/sticky", true, "",
         false},
        {"a last folder of the user's open to all", kUser, "/tmp/w/uhome/open", false,
         "/tmp/w/uhome/open may be written by other users (mode 0777); `chmod go-w /tmp/w/uhome/open` lets "
         "Quorvane use it",
         false},
        {"a last folder reached through the user's link, named by the folder it is", kUser,
         "/tmp/w/uhome/toroot", false, "/tmp/w/plain belongs to uid 0, not to this user (uid $ME)", false},
    };
    quorvtest::InPrivateTmp(
        [&cases]
        {
            MakeDir("/tmp/w", 0, 0755);
            MakeDir("/tmp/w/plain", 0, 0755);
            MakeDir("/tmp/w/links", 0, 0755);
            MakeDir("/tmp/w/group", 0, 0775);
            MakeDir("/tmp/w/group/inner", 0, 0755);
            MakeDir("/tmp/w/world", 0, 0777);
            MakeDir("/tmp/w/world/inner", 0, 0755);
            // The sticky bit keeps users from removing or renaming names that others placed here,
            // which is why the walk may pass through this folder but not through /tmp/w/world,
            // which lacks the bit.
            MakeDir("/tmp/w/sticky", 0, 01777);
            MakeDir("/tmp/w/sticky/mine", kUser, 0700);
            MakeDir("/tmp/w/sticky/inner", 0, 0755);
            // Same mode as /tmp/w/sticky but owned by the user. Its row shows that the exception
            // for sticky folders depends on root owning them, even when the owner is the one
            // running.
            MakeDir("/tmp/w/usticky", kUser, 01777);
            MakeDir("/tmp/w/usticky/mine", kUser, 0700);
            MakeDir("/tmp/w/uhome", kUser, 0755);
            MakeDir("/tmp/w/uhome/data", kUser, 0700);
            MakeDir("/tmp/w/uhome/open", kUser, 0777);
            MakeDir("/tmp/w/udata", kUser, 0700);
            MakeFile("/tmp/w/file", "", 0, 0644);
            MakeLink("/tmp/w/plain", "/tmp/w/links/theirs", kUser);
            // With this folder in place, /tmp/w/links/theirs/inner exists and is root's with mode
            // 0755, so the refusal can come from nothing but the owner of the link.
            MakeDir("/tmp/w/plain/inner", 0, 0755);
            // Leads back to the top of the tree, for the row that mixes links of both owners:
            // rootlink gives /tmp/w, uhome/abs gives /tmp/w/udata, ".." returns to /tmp/w, and
            // uhome/rel ends in /tmp/w/udata again.
            MakeLink("/tmp/w", "/tmp/w/links/rootlink", 0);
            // For "toinner/../mine" the walk goes to /tmp/w/sticky/inner, up to /tmp/w/sticky and
            // into mine, which the user owns. Shortening the path as text would give
            // /tmp/w/links/mine, which does not exist.
            MakeLink("/tmp/w/sticky/inner", "/tmp/w/links/toinner", 0);
            // The two links name each other, so neither ever reaches a folder. The refusal must
            // name the one that was asked for, loop, and not loop2.
            MakeLink("loop2", "/tmp/w/links/loop", 0);
            MakeLink("loop", "/tmp/w/links/loop2", 0);
            MakeLink("/tmp/w/udata", "/tmp/w/uhome/abs", kUser);
            MakeLink("../udata", "/tmp/w/uhome/rel", kUser);
            // The link is the runner's own and therefore allowed; what fails is the folder behind
            // it. The refusal names /tmp/w/plain, since that is where the wrong owner is.
            MakeLink("../plain", "/tmp/w/uhome/toroot", kUser);
            // Taken once the tree is complete and compared after the last row, so a change made by
            // any of the walks shows up.
            const std::string before = TreeFingerprint("/tmp/w");
            // The relative row starts from the current folder, so this must come after /tmp/w is
            // made and before the first walk.
            ASSERT_EQ(chdir("/tmp/w"), 0);
            for (const WalkCase& c : cases)
            {
                const int failed = c.runner == 0 ? CheckWalk(c)
                                                 : quorvtest::RunAs(c.runner, "/nonexistent", "/nonexistent",
                                                                    [&c] { return CheckWalk(c); });
                EXPECT_EQ(failed, 0) << c.name;
            }
            EXPECT_EQ(TreeFingerprint("/tmp/w"), before) << "the walk changed something";
        });
}

// The user's own link to a folder of theirs that others may write into is refused with the
// command that mends it, naming the folder the link leads to; run as the text gives it, it does.
TEST_F(OwnFolderTest, ALinkedFolderOpenToOthersIsRefusedWithTheMend)
{
    struct Case
    {
        const char* name;
        // Permission bits the last folder must not have; the same bits decide which command the
        // refusal offers.
        mode_t looseBits;
        mode_t mode;
        const char* command;
    };
    // The command follows the rule and not the folder's mode: 0775 breaks the write rule by the
    // group bit alone, yet the text says go-w. Under 077, both 0755 (loose bits 055) and 0770
    // (loose bits 070) get go-rwx.
    const Case cases[] = {
        {"settings' rule, group-writable", S_IWGRP | S_IWOTH, 0775, "chmod go-w"},
        {"settings' rule, world-writable", S_IWGRP | S_IWOTH, 0777, "chmod go-w"},
        {"temporary folder's rule, readable by all", 077, 0755, "chmod go-rwx"},
        {"temporary folder's rule, the group's alone", 077, 0770, "chmod go-rwx"},
    };
    quorvtest::InPrivateTmp(
        [&cases]
        {
            MakeDir("/tmp/m", 0, 0755);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // A name the shell would split or end without quotes.
                const std::string real = "/tmp/m/dot files 'n' $HOME " + std::to_string(&c - cases);
                MakeDir(real, 0, c.mode);
                // The row's index goes into both names, because the rows share one private /tmp
                // and a mended folder must not serve the next row.
                const std::string link = "/tmp/m/link" + std::to_string(&c - cases);
                MakeLink(real, link, 0);
                const quorvOwnFolder place = quorvOwnFolder::OpenPlace("/tmp/m");
                const quorvOwnFolder::Rules rules = {0700, c.looseBits};
                // OpenInside gets the open parent and the bare last name, so the link is judged as
                // a name inside a folder that was already accepted.
                const quorvOwnFolder refused = quorvOwnFolder::OpenInside(place, quorvNameOf(link), rules);
                ASSERT_FALSE(refused.IsOpen());
                // Holds the mode as the refusal prints it, four octal digits with a leading zero,
                // such as "0775".
                char mode[8];
                snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(c.mode));
                const std::string prefix =
                    link + " leads through a link to a folder other users may write into (mode " + mode +
                    "); `" + c.command + " ";
                // The text is checked from both ends, and the quoted folder name between them is
                // left out of the comparison. How the name is quoted is free, as long as the shell
                // takes it back to the same folder, which running the command proves.
                const std::string& text = refused.Refusal();
                ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
                const std::string end = "` lets Quorvane use it";
                // Something must stand between the command word and the closing text, or there
                // would be no folder name to run the command on.
                ASSERT_GT(text.size(), prefix.size() + end.size()) << text;
                ASSERT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << text;

                // The command begins after the first backquote, and the closing text begins with
                // the second one. Taking off both lengths leaves the bare command, from chmod to
                // the end of the quoted name.
                const size_t open = text.find('`') + 1;
                const std::string command = text.substr(open, text.size() - end.size() - open);
                // system hands the text to a shell, as a person pasting it would. Unquoted, the
                // blanks would split the name into several arguments and $HOME would be expanded,
                // so chmod would miss the folder.
                ASSERT_EQ(system(command.c_str()), 0) << command;
                struct stat st;
                ASSERT_EQ(stat(real.c_str(), &st), 0);
                // After the command 0775 and 0777 have lost their write bits for group and others,
                // and 0755 and 0770 have become 0700, so no loose bit may be left.
                EXPECT_EQ(st.st_mode & c.looseBits, 0u) << command;
                // The link and the rules are the same as before, so acceptance now shows that the
                // folder's mode was the one obstacle.
                const quorvOwnFolder mended = quorvOwnFolder::OpenInside(place, quorvNameOf(link), rules);
                EXPECT_TRUE(mended.IsOpen()) << mended.Refusal();
            }
        });
}

// The folder of a name a person chose, walked from "/": folders of anybody's on the way, but
// another user's link only into what that user owns, the last name's included. Run as root, who
// may save anywhere: a user's link must not make root's file where that user could not.
TEST_F(OwnFolderTest, AChosenNameIsReachedOnlyThroughLinksIntoTheirOwnersFiles)
{
    struct Case
    {
        const char* name;
        const char* path;
        // The folder and last name reached; empty when refused.
        const char* folder;
        // Last name after links at that place were followed: for /tmp/c/uhome/tofile it is
        // theirs.txt in the data folder, not tofile.
        const char* last;
        std::string refusal;
    };
    const std::string user = std::to_string(kUser);
    // Middle part of the refusals about links. The link's own path goes before it, and after it
    // the place finally reached with that place's owner.
    const std::string link = " is a link another user placed (uid " + user + "), leading to ";
    // What counts is where a user's link finally ends. /tmp/c/rootlink is accepted by itself, but
    // viaroot, the user's link to it, is refused with /tmp/c/root as the destination. For chain,
    // which leads to docs2 and from there to root's folder, the refusal names docs2, the link that
    // leaves the user's files.
    const Case cases[] = {
        {"in the user's folder", "/tmp/c/uhome/new.pcap", "/tmp/c/uhome", "new.pcap", ""},
        {"a relative name", "uhome/new.pcap", "/tmp/c/uhome", "new.pcap", ""},
        {"through root's link", "/tmp/c/rootlink/new.pcap", "/tmp/c/root", "new.pcap", ""},
        {"through the user's link to a folder of theirs", "/tmp/c/uhome/docs/new.pcap", "/tmp/c/uhome/data",
         "new.pcap", ""},
        {"the user's link at the last name to a file of theirs", "/tmp/c/uhome/tofile", "/tmp/c/uhome/data",
         "theirs.txt", ""},
        {"the user's link at the last name to nothing in a folder of theirs", "/tmp/c/uhome/tonew",
         "/tmp/c/uhome/data", "new.pcap", ""},
        {"a folder on the way swapped for the user's link to root's folder", "/tmp/c/uhome/swapped/new.pcap",
         "", "", "/tmp/c/uhome/swapped" + link + "/tmp/c/root, which belongs to uid 0"},
        {"the user's link to root's link to root's folder", "/tmp/c/uhome/viaroot/new.pcap", "", "",
         "/tmp/c/uhome/viaroot" + link + "/tmp/c/root, which belongs to uid 0"},
        {"the user's link to /", "/tmp/c/uhome/top/new.pcap", "", "",
         "/tmp/c/uhome/top" + link + "/, which belongs to uid 0"},
        {"the user's relative link out of their folder", "/tmp/c/uhome/up/new.pcap", "", "",
         "/tmp/c/uhome/up" + link + "/tmp/c, which belongs to uid 0"},
        {"the user's link at the last name to root's file", "/tmp/c/uhome/toroot", "", "",
         "/tmp/c/uhome/toroot" + link + "/tmp/c/root/root.txt, which belongs to uid 0"},
        {"the user's link at the last name to nothing in root's folder", "/tmp/c/uhome/torootnew", "", "",
         "/tmp/c/uhome/torootnew" + link + "/tmp/c/root/new.pcap, to be made in a folder of uid 0"},
        {"the user's link to their own link to root's folder", "/tmp/c/uhome/chain/new.pcap", "", "",
         "/tmp/c/uhome/docs2" + link + "/tmp/c/root, which belongs to uid 0"},
        {"a name missing on the way", "/tmp/c/missing/new.pcap", "", "",
         "/tmp/c/missing cannot be opened: No such file or directory"},
        {"a folder named, not a file", "/tmp/c/uhome/..", "", "",
         "/tmp/c/uhome/.. names a folder, not a file"},
    };
    quorvtest::InPrivateTmp(
        [&cases]
        {
            MakeDir("/tmp/c", 0, 0755);
            MakeDir("/tmp/c/root", 0, 0755);
            MakeFile("/tmp/c/root/root.txt", "root's own\n", 0, 0600);
            MakeLink("/tmp/c/root", "/tmp/c/rootlink", 0);
            MakeDir("/tmp/c/uhome", kUser, 0755);
            MakeDir("/tmp/c/uhome/data", kUser, 0755);
            MakeFile("/tmp/c/uhome/data/theirs.txt", "theirs\n", kUser, 0644);
            MakeLink("data", "/tmp/c/uhome/docs", kUser);
            MakeLink("data/theirs.txt", "/tmp/c/uhome/tofile", kUser);
            // Nothing exists at the target, so the folder it would be made in decides. It is the
            // user's, so the name is accepted as new.pcap in /tmp/c/uhome/data; torootnew below
            // also ends at a missing new.pcap, but in root's folder, and is refused.
            MakeLink("/tmp/c/uhome/data/new.pcap", "/tmp/c/uhome/tonew", kUser);
            MakeDir("/tmp/c/uhome/swapped.old", kUser, 0755);
            MakeLink("/tmp/c/root", "/tmp/c/uhome/swapped", kUser);
            MakeLink("/tmp/c/rootlink", "/tmp/c/uhome/viaroot", kUser);
            MakeLink("/", "/tmp/c/uhome/top", kUser);
            // Resolved from /tmp/c/uhome, which holds the link, so it leads to /tmp/c, a folder of
            // root's.
            MakeLink("..", "/tmp/c/uhome/up", kUser);
            MakeLink("/tmp/c/root/root.txt", "/tmp/c/uhome/toroot", kUser);
            MakeLink("../root/new.pcap", "/tmp/c/uhome/torootnew", kUser);
            MakeLink("/tmp/c/root", "/tmp/c/uhome/docs2", kUser);
            MakeLink("docs2", "/tmp/c/uhome/chain", kUser);
            const std::string before = TreeFingerprint("/tmp/c");
            // The row "uhome/new.pcap" is relative and must be found from here.
            ASSERT_EQ(chdir("/tmp/c"), 0);
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // A value no row expects: an accepted name has to replace it and a refusal has to
                // empty it, so a call that leaves it alone fails either way.
                std::string last = "unset";
                const quorvOwnFolder folder = quorvOwnFolder::OpenChosenParent(c.path, last);
                if (c.refusal.empty())
                {
                    // The checks below need an open descriptor, so a refused folder ends the run
                    // here and shows its reason.
                    ASSERT_TRUE(folder.IsOpen()) << folder.Refusal();
                    EXPECT_EQ(last, c.last);
                    struct stat opened;
                    struct stat expected;
                    ASSERT_EQ(fstat(folder.Fd(), &opened), 0);
                    ASSERT_EQ(stat(c.folder, &expected), 0);
                    // The folder is compared by inode number and not by path, because the walk may
                    // have come to it through links.
                    EXPECT_EQ(opened.st_ino, expected.st_ino) << "not the folder " << c.folder;
                }
                else
                {
                    EXPECT_FALSE(folder.IsOpen());
                    EXPECT_EQ(folder.Refusal(), c.refusal);
                    // A refusal leaves no last name behind that a caller could go on to use.
                    EXPECT_EQ(last, "");
                }
            }
            EXPECT_EQ(TreeFingerprint("/tmp/c"), before) << "the walk changed something";
        });
}
