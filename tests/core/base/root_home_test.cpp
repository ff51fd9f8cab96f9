// A run as root given another user's environment (sudo -E) is moved to root's own home before the
// toolkit reads it, as plain sudo gives it. Needs root; every home is a folder of the test's own,
// root's home from the password database included.
#include "core/base/root_home.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

using quorvtest::MakeDir;
using quorvtest::MakeFile;

namespace
{
// Owns the folders that are not root's, and is passed as the effective user id in the "not root"
// row of the table.
const uid_t kUser = quorvtest::kTestUser;

// Each test gets a fresh tree in which ownership decides the outcome: "user" and "bare" belong to
// kUser, the folders whose names begin with "root" to uid 0.
class RootHomeTest : public quorvtest::AsOtherUsersTest
{
protected:
    void SetUp() override
    {
        AsOtherUsersTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // folders below would still be made.
        if (IsSkipped())
            return;
        // With an empty path, Path("user") would be "/user", at the top of the machine's own file
        // system.
        ASSERT_FALSE(m_dir.Path().empty());
        // Another user's home with the display's credentials, and one without.
        MakeDir(Path("user"), kUser, 0755);
        // Its presence here and absence in "bare" decide whether the expected result names an
        // XAUTHORITY.
        MakeFile(Path("user/.Xauthority"), "cookie", kUser, 0600);
        MakeDir(Path("user/.config"), kUser, 0700);
        MakeDir(Path("user/.cache"), kUser, 0700);
        MakeDir(Path("bare"), kUser, 0755);
        // Root's home as the password database gives it, another home of root's, root's folders.
        MakeDir(Path("root"), 0, 0700);
        // A second folder of uid 0 beside "root": HOME set to it must stay, which shows that the
        // owner counts and not a match with the database's path.
        MakeDir(Path("roothome"), 0, 0700);
        MakeDir(Path("rootcache"), 0, 0700);
        MakeDir(Path("rootrun"), 0, 0700);
    }

    std::string Path(const std::string& name) const { return m_dir.Path() + "/" + name; }
    // "{d}" in a value stands for the test's folder.
    std::string Fill(std::string text) const
    {
        // Searches from the start again after each replacement, until no "{d}" is left; with the
        // folder /tmp/x, "{d}/user/.config" becomes "/tmp/x/user/.config". The folder's own path
        // must not contain "{d}", or the loop would not end.
        for (size_t at; (at = text.find("{d}")) != std::string::npos;)
            text.replace(at, 3, m_dir.Path());
        return text;
    }
    // Names are copied as they are and an empty value keeps its entry, so a variable set to ""
    // stays distinct from one that is unset.
    quorvHomeVariables Fill(const quorvHomeVariables& named) const
    {
        quorvHomeVariables variables;
        for (const auto& entry : named)
            variables[entry.first] = Fill(entry.second);
        return variables;
    }

    quorvtest::ScopedTempDir m_dir{false};
};

// The user id, root's home and the variables are all passed as arguments, so the rows can try a
// run that is not root or a missing database entry without touching the process. Only the folders'
// owners are real.
TEST_F(RootHomeTest, RootLeavesAHomeAndBaseFoldersThatAreNotItsOwn)
{
    struct Case
    {
        const char* what;
        uid_t euid;
        const char* rootHome; // the password database's answer ("{d}/..."), null for none
        quorvHomeVariables given;
        // The complete map after the call: a given variable that is missing here must have been
        // removed.
        quorvHomeVariables expected;
        // Spelled as HOME was given, a trailing slash included. It is also "" when HOME was unset
        // or empty: HOME is then filled in, but no home was left.
        const char* formerHome; // "" when the run stays where it is
    };
    const Case cases[] = {
        {"root with another user's home: root's own, the user's base folders dropped, root's kept",
         0,
         "{d}/root",
         {{"HOME", "{d}/user"},
          {"XDG_CONFIG_HOME", "{d}/user/.config"},
          {"XDG_CACHE_HOME", "{d}/rootcache"},
          {"XDG_DATA_HOME", "{d}/user/.local/share"},
          {"XDG_STATE_HOME", "{d}/user/.local/state"},
          {"XDG_RUNTIME_DIR", "{d}/rootrun"}},
         {{"HOME", "{d}/root"},
          {"XAUTHORITY", "{d}/user/.Xauthority"},
          {"XDG_CACHE_HOME", "{d}/rootcache"},
          {"XDG_RUNTIME_DIR", "{d}/rootrun"}},
         "{d}/user"},
        {"a runtime folder of the user's dropped",
         0,
         "{d}/root",
         {{"HOME", "{d}/user"}, {"XDG_RUNTIME_DIR", "{d}/user/.cache"}},
         {{"HOME", "{d}/root"}, {"XAUTHORITY", "{d}/user/.Xauthority"}},
         "{d}/user"},
        {"a credentials file given is kept",
         0,
         "{d}/root",
         {{"HOME", "{d}/user/"}, {"XAUTHORITY", "/run/display/auth"}},
         {{"HOME", "{d}/root"}, {"XAUTHORITY", "/run/display/auth"}},
         "{d}/user/"},
        {"no credentials file in the former home: none named",
         0,
         "{d}/root",
         {{"HOME", "{d}/bare"}},
         {{"HOME", "{d}/root"}},
         "{d}/bare"},
        {"a home that is not there is not root's",
         0,
         "{d}/root",
         {{"HOME", "{d}/gone"}},
         {{"HOME", "{d}/root"}},
         "{d}/gone"},
        {"no entry for root in the password database: the top folder, as login gives",
         0,
         nullptr,
         {{"HOME", "{d}/user"}},
         {{"HOME", "/"}, {"XAUTHORITY", "{d}/user/.Xauthority"}},
         "{d}/user"},
        {"a home of root's stays, with root's base folders",
         0,
         "{d}/root",
         {{"HOME", "{d}/roothome"}, {"XDG_CACHE_HOME", "{d}/rootcache"}, {"XDG_CONFIG_HOME", ""}},
         {{"HOME", "{d}/roothome"}, {"XDG_CACHE_HOME", "{d}/rootcache"}, {"XDG_CONFIG_HOME", ""}},
         ""},
        {"a home of root's stays, the user's base folders are dropped",
         0,
         "{d}/root",
         {{"HOME", "{d}/roothome"},
          {"XDG_CONFIG_HOME", "{d}/user/.config"},
          {"XDG_CACHE_HOME", "{d}/user/.cache"}},
         {{"HOME", "{d}/roothome"}},
         ""},
        {"HOME unset: root's own, nothing to report", 0, "{d}/root", {}, {{"HOME", "{d}/root"}}, ""},
        {"HOME empty: root's own, nothing to report",
         0,
         "{d}/root",
         {{"HOME", ""}},
         {{"HOME", "{d}/root"}},
         ""},
        {"not root: nothing changed",
         kUser,
         "{d}/root",
         {{"HOME", "{d}/user"}, {"XDG_CONFIG_HOME", "{d}/rootcache"}},
         {{"HOME", "{d}/user"}, {"XDG_CONFIG_HOME", "{d}/rootcache"}},
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quorvHomeVariables variables = Fill(c.given);
        // Holds the filled path for as long as the call uses its c_str(); a missing entry is
        // passed as a null pointer, not as this empty string.
        const std::string rootHome = c.rootHome ? Fill(c.rootHome) : "";
        // Changes variables in place, so from here on they hold the result and no longer the given
        // values.
        const quorvRootHomeSwitch moved =
            quorvLeaveOtherUsersHome(c.euid, c.rootHome ? rootHome.c_str() : nullptr, variables);
        EXPECT_EQ(variables, Fill(c.expected));
        EXPECT_EQ(moved.formerHome, Fill(c.formerHome));
        // Comes after the map comparison because operator[] would add a missing HOME. With no
        // database entry, the expected value is "/".
        EXPECT_EQ(moved.rootHome, *c.formerHome ? variables["HOME"] : "");
    }
}

// The program's own environment; the test's own is given back afterwards.
TEST_F(RootHomeTest, TheProcessEnvironmentIsChanged)
{
    const char* const names[] = {"HOME", "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
    quorvHomeVariables saved;
    // Copies the value, as the setenv calls below may invalidate getenv's pointer. An unset
    // variable gets no entry, which later tells the restoring loop to unset it.
    for (const char* name : names)
        if (const char* value = getenv(name))
            saved[name] = value;
    setenv("HOME", Path("user").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("user/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", Path("rootcache").c_str(), 1);
    // Left unset so that the call itself has to find the credentials file in the user's home.
    unsetenv("XAUTHORITY");
    unsetenv("XDG_DATA_HOME");
    quorvKeepRootInOwnHome();
    // "(unset)" makes a missing variable fail the comparison below; building a string from a null
    // pointer is undefined.
    const std::string home = getenv("HOME") ? getenv("HOME") : "(unset)";
    const char* config = getenv("XDG_CONFIG_HOME");
    const std::string cache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "(unset)";
    const char* data = getenv("XDG_DATA_HOME");
    const std::string credentials = getenv("XAUTHORITY") ? getenv("XAUTHORITY") : "(unset)";
    // Restores before the first assertion, since a failing ASSERT_NE returns from the test at
    // once.
    for (const char* name : names)
    {
        const auto value = saved.find(name);
        if (value == saved.end())
            unsetenv(name);
        else
            setenv(name, value->second.c_str(), 1);
    }

    const struct passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(home, root->pw_dir);
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(cache, Path("rootcache"));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(credentials, Path("user/.Xauthority"));
    // Asked after the environment was restored, so the answer must be what the call recorded and
    // not a fresh look at HOME.
    EXPECT_EQ(quorvRootHome().formerHome, Path("user"));
    EXPECT_EQ(quorvRootHome().rootHome, root->pw_dir);
}
} // namespace
