// A run as root starts from what plain sudo gives it: of a user's environment (sudo -E) it keeps
// only what names neither a place nor code, the folders root placed, and the display's credentials
// when root, the former home's owner or sudo's caller placed them. The rules on values need
// nothing; the folders and credentials need root to make files of other users'.
#include "core/base/root_environment.h"
#include "core/base/temp_folder.h"
#include "core/run_as.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using quorvtest::MakeDir;
using quorvtest::MakeFile;
using quorvtest::MakeLink;

namespace
{
const uid_t kUser = quorvtest::kTestUser;
// A third user, besides root and the home's owner.
const uid_t kThirdUser = 4242;
const char* const kSecurePath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Root's entry in the password database, as a test gives it.
struct RootEntry
{
    explicit RootEntry(const std::string& home, const char* shell = "/bin/bash")
        : m_home(home), m_shell(shell)
    {
        m_entry.pw_name = const_cast<char*>("root");
        m_entry.pw_dir = const_cast<char*>(m_home.c_str());
        m_entry.pw_shell = const_cast<char*>(m_shell.c_str());
    }
    const struct passwd* Get() const { return &m_entry; }

    std::string m_home;
    std::string m_shell;
    struct passwd m_entry = {};
};

// What every root run is given whatever it was given, here with root's home from the entry.
quorvEnvironment Set(const std::string& home)
{
    return {{"HOME", home},        {"USER", "root"},
            {"LOGNAME", "root"},   {"SHELL", "/bin/bash"},
            {"PATH", kSecurePath}, {"GSETTINGS_BACKEND", "memory"},
            {"NO_AT_BRIDGE", "1"}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

quorvEnvironment With(quorvEnvironment environment, const quorvEnvironment& more)
{
    for (const auto& entry : more)
        environment[entry.first] = entry.second;
    return environment;
}

TEST(RootEnvironment, KeepsOnlyWhatNamesNeitherAPlaceNorCode)
{
    const RootEntry root("/var/lib/root-home");
    const quorvEnvironment kept = {{"DISPLAY", ":0"},       {"XAUTHORITY", "/run/user/1000/gdm/Xauthority"},
                                   {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"},
                                   {"LC_ALL", "C.UTF-8"},   {"LC_TIME", "en_DK.UTF-8"},
                                   {"TZ", "Europe/Berlin"}, {"TERM", "xterm-256color"}};
    const quorvEnvironment dropped = {
        // Code the toolkit loads, and where it finds it.
        {"GTK_MODULES", "gail:atk-bridge:evil"},
        {"GTK_PATH", "/home/u/gtk"},
        {"GTK_IM_MODULE", "evil"},
        {"GTK_THEME", "Evil"},
        {"GTK_EXE_PREFIX", "/home/u"},
        {"GDK_PIXBUF_MODULE_FILE", "/home/u/loaders.cache"},
        {"GDK_BACKEND", "wayland"},
        {"GIO_EXTRA_MODULES", "/home/u/gio"},
        {"GIO_MODULE_DIR", "/home/u/gio"},
        {"GSETTINGS_SCHEMA_DIR", "/home/u/schemas"},
        {"XDG_CONFIG_DIRS", "/home/u/xdg"},
        {"XDG_DATA_DIRS", "/home/u/share"},
        {"LD_PRELOAD", "/home/u/evil.so"},
        {"LD_LIBRARY_PATH", "/home/u/lib"},
        {"GCONV_PATH", "/home/u/gconv"},
        {"LOCPATH", "/home/u/locale"},
        {"TERMINFO", "/home/u/terminfo"},
        {"FONTCONFIG_FILE", "/home/u/fonts.conf"},
        {"FONTCONFIG_PATH", "/home/u/fontconfig"},
        {"LIBGL_DRIVERS_PATH", "/home/u/dri"},
        {"__EGL_VENDOR_LIBRARY_DIRS", "/home/u/egl"},
        {"BROWSER", "/home/u/evil"},
        {"XMODIFIERS", "@im=evil"},
        // The user's session and the way here.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"XDG_SESSION_TYPE", "x11"},
        {"XDG_CURRENT_DESKTOP", "GNOME"},
        {"SUDO_UID", "1000"},
        {"SUDO_USER", "u"},
        {"SUDO_COMMAND", "/usr/bin/quorvane"},
        // Set anew whatever they were.
        {"PATH", "/home/u/bin:/usr/bin"},
        {"USER", "u"},
        {"LOGNAME", "u"},
        {"SHELL", "/home/u/shell"},
        {"GSETTINGS_BACKEND", "dconf"},
        {"NO_AT_BRIDGE", "0"},
        // What nobody reads yet.
        {"QUORV_ANYTHING", "1"},
        {"SOME_FUTURE_TOOLKIT_PATH", "/home/u/next"},
    };
    const quorvRootEnvironment start = quorvEnvironmentForRoot(0, root.Get(), With(dropped, kept));
    EXPECT_EQ(start.kept, With(Set(root.m_home), kept));
    EXPECT_TRUE(start.moved.formerHome.empty());
    EXPECT_EQ(start.credentialPlacers, std::vector<uid_t>{1000});
    // Each name dropped is told, by name only, in order; those set anew (PATH, USER, LOGNAME,
    // SHELL, GSETTINGS_BACKEND, NO_AT_BRIDGE, DBUS_SESSION_BUS_ADDRESS) are not among them, nor
    // what plain sudo passes or sets (XDG_CURRENT_DESKTOP, SUDO_UID, SUDO_USER, SUDO_COMMAND).
    EXPECT_EQ(start.dropped.size(), dropped.size() - 7 - 4);
    EXPECT_TRUE(std::is_sorted(start.dropped.begin(), start.dropped.end()));
    for (const char* name :
         {"BROWSER", "GTK_MODULES", "QUORV_ANYTHING", "XDG_CONFIG_DIRS", "__EGL_VENDOR_LIBRARY_DIRS"})
        EXPECT_NE(std::find(start.dropped.begin(), start.dropped.end(), name), start.dropped.end()) << name;
    for (const char* name : {"PATH", "DISPLAY", "LANG"})
        EXPECT_EQ(std::find(start.dropped.begin(), start.dropped.end(), name), start.dropped.end()) << name;
}

TEST(RootEnvironment, ValuesThatNameAPlaceAreDropped)
{
    struct Case
    {
        const char* name;
        std::string value;
        bool kept;
    };
    const Case cases[] = {
        {"DISPLAY", "localhost:10.0", true},
        {"LANG", "en_US.UTF-8", true},
        {"LANG", "/home/u/locale", false},
        {"LANG", "../../home/u/locale", false},
        {"LANG", "en_US%s", false},
        {"LANGUAGE", "de:../../home/u/x", false},
        {"LC_MESSAGES", "/home/u/locale", false},
        {"LC_CTYPE", "C", true},
        {"TERM", "xterm", true},
        {"TERM", "../../home/u/terminfo/x/xterm", false},
        {"TERM", "%n%n", false},
        // sudo's rule for the time zone.
        {"TZ", "UTC", true},
        {"TZ", ":UTC", true},
        {"TZ", "", true},
        {"TZ", "EST5EDT,M3.2.0,M11.1.0", true},
        {"TZ", "America/Argentina/Buenos_Aires", true},
        {"TZ", "/usr/share/zoneinfo/Europe/Berlin", true},
        {"TZ", ":/usr/share/zoneinfo/UTC", true},
        {"TZ", "a..b/c..", true},
        {"TZ", "/home/u/zone", false},
        {"TZ", ":/home/u/zone", false},
        {"TZ", "/usr/share/zoneinfoX/UTC", false},
        {"TZ", "/usr/share/zoneinfo/../../../home/u/zone", false},
        {"TZ", "/usr/share/zoneinfo/..", false},
        {"TZ", "../home/u/zone", false},
        {"TZ", "Europe/../../../home/u/zone", false},
        {"TZ", "Europe/Ber lin", false},
        {"TZ", "Europe/Berlin\x01", false},
        {"TZ", "Europe/Berl\xc3\xafn", false},
        {"TZ", std::string(PATH_MAX - 1, 'A'), true},
        {"TZ", std::string(PATH_MAX, 'A'), false},
    };
    const RootEntry root("/root");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value.substr(0, 60));
        const quorvEnvironment kept = quorvEnvironmentForRoot(0, root.Get(), {{c.name, c.value}}).kept;
        const auto found = kept.find(c.name);
        if (c.kept)
            EXPECT_TRUE(found != kept.end() && found->second == c.value);
        else
            EXPECT_EQ(found, kept.end());
    }
}

// Only what plain sudo would not have passed is news: a start under plain sudo names nothing, one
// under sudo -E names what the desktop set besides.
TEST(RootEnvironment, NamesOnlyWhatPlainSudoWouldNotHavePassed)
{
    struct Case
    {
        const char* name;
        const char* value;
        bool named;
    };
    const Case cases[] = {
        // Plain sudo keeps them (env_keep), though the run drops some.
        {"XDG_CURRENT_DESKTOP", "GNOME", false},
        {"XAUTHORIZATION", "x", false},
        {"XAUTHORITY", "/run/user/1000/gdm/Xauthority", false},
        {"PS1", "$ ", false},
        {"PS2", "> ", false},
        {"PATH", "/home/u/bin:/usr/bin", false},
        {"LS_COLORS", "di=01;34", false},
        {"KRB5CCNAME", "FILE:/tmp/krb5cc_1000", false},
        {"HOSTNAME", "desk", false},
        {"DPKG_COLORS", "always", false},
        {"DISPLAY", ":0", false},
        {"COLORS", "/etc/DIR_COLORS", false},
        // Checked by plain sudo (env_check), whatever the value.
        {"TZ", "/home/u/zone", false},
        {"TERM", "../../home/u/terminfo", false},
        {"LINGUAS", "de", false},
        {"LC_PAPER", "/home/u/locale", false},
        {"LANGUAGE", "de:en", false},
        {"LANG", "de_DE.UTF-8", false},
        {"COLORTERM", "truecolor", false},
        // Set by sudo itself.
        {"MAIL", "/var/mail/u", false},
        {"HOME", "/home/u", false},
        {"SHELL", "/bin/zsh", false},
        {"LOGNAME", "u", false},
        {"USER", "u", false},
        {"SUDO_COMMAND", "/usr/bin/quorvane", false},
        {"SUDO_USER", "u", false},
        {"SUDO_UID", "1000", false},
        {"SUDO_GID", "1000", false},
        {"SUDO_HOME", "/home/u", false},
        // What only sudo -E brings.
        {"GTK_THEME", "Adwaita:dark", true},
        {"GDK_SCALE", "2", true},
        {"BROWSER", "firefox", true},
        {"LD_PRELOAD", "/home/u/evil.so", true},
        {"TMPDIR", "/home/u/tmp", true},
        {"XDG_CONFIG_HOME", "/home/u/.config", true},
        {"QT_SCALE_FACTOR", "2", true},
        {"SUDO_EDITOR", "vim", true},
        {"SUDO_PS1", "# ", true},
        {"LCOLORS", "x", true},
        {"XAUTHORITY_FILE", "x", true},
        {"PS4", "+ ", true},
    };
    quorvEnvironment given;
    quorvEnvironment plain;
    for (const Case& c : cases)
    {
        given[c.name] = c.value;
        if (!c.named)
            plain[c.name] = c.value;
    }
    const RootEntry root("/root");
    const quorvRootEnvironment start = quorvEnvironmentForRoot(0, root.Get(), given);
    std::vector<std::string> named;
    for (const Case& c : cases)
        if (c.named)
            named.push_back(c.name);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(start.dropped, named);

    // The notice counts them first, then names each.
    quorvNoteRootStart(start, given);
    EXPECT_EQ(quorvRootEnvironmentNotice(),
              "Run as root, 12 variables given are not used, as plain sudo would drop them: BROWSER, "
              "GDK_SCALE, GTK_THEME, LCOLORS, LD_PRELOAD, PS4, QT_SCALE_FACTOR, SUDO_EDITOR, SUDO_PS1, "
              "TMPDIR, XAUTHORITY_FILE, XDG_CONFIG_HOME.");
    const quorvEnvironment one = {{"GTK_THEME", "Adwaita:dark"}, {"SUDO_UID", "1000"}};
    quorvNoteRootStart(quorvEnvironmentForRoot(0, root.Get(), one), one);
    EXPECT_EQ(quorvRootEnvironmentNotice(),
              "Run as root, 1 variable given is not used, as plain sudo would drop it: GTK_THEME.");
    // What plain sudo gives is no news.
    const quorvRootEnvironment plainStart = quorvEnvironmentForRoot(0, root.Get(), plain);
    EXPECT_EQ(plainStart.dropped, std::vector<std::string>());
    quorvNoteRootStart(plainStart, plain);
    EXPECT_EQ(quorvRootEnvironmentNotice(), "");
}

TEST(RootEnvironment, AnyOtherRunIsLeftExactlyAsItWas)
{
    const quorvEnvironment given = {{"HOME", "/home/u"},     {"XDG_CONFIG_HOME", "/home/u/.config"},
                                    {"GTK_MODULES", "evil"}, {"LD_PRELOAD", "/home/u/evil.so"},
                                    {"PATH", "/home/u/bin"}, {"TZ", "/home/u/zone"},
                                    {"SUDO_UID", "1000"}};
    const RootEntry root("/root");
    const quorvRootEnvironment start = quorvEnvironmentForRoot(kUser, root.Get(), given);
    EXPECT_EQ(start.kept, given);
    EXPECT_TRUE(start.moved.formerHome.empty());
    EXPECT_TRUE(start.credentialPlacers.empty());
}

class RootEnvironmentTest : public quorvtest::AsOtherUsersTest
{
protected:
    void SetUp() override
    {
        AsOtherUsersTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(m_dir.Path().empty());
        // Another user's home with the display's credentials, and one without.
        MakeDir(Path("user"), kUser, 0755);
        MakeFile(Path("user/.Xauthority"), "cookie", kUser, 0600);
        MakeDir(Path("user/.config"), kUser, 0700);
        MakeDir(Path("user/.cache"), kUser, 0700);
        MakeDir(Path("bare"), kUser, 0755);
        // Root's home as the password database gives it, another home of root's, root's folders.
        MakeDir(Path("root"), 0, 0700);
        MakeDir(Path("roothome"), 0, 0700);
        MakeDir(Path("rootcache"), 0, 0700);
        MakeDir(Path("rootrun"), 0, 0700);
        MakeDir(Path("sticky"), 0, 01777);
    }

    std::string Path(const std::string& name) const { return m_dir.Path() + "/" + name; }
    // "{d}" in a value stands for the test's folder.
    std::string Fill(std::string text) const
    {
        for (size_t at; (at = text.find("{d}")) != std::string::npos;)
            text.replace(at, 3, m_dir.Path());
        return text;
    }
    quorvEnvironment Fill(const quorvEnvironment& named) const
    {
        quorvEnvironment variables;
        for (const auto& entry : named)
            variables[entry.first] = Fill(entry.second);
        return variables;
    }

    quorvtest::ScopedTempDir m_dir{false};
};

TEST_F(RootEnvironmentTest, RootKeepsOnlyFoldersOfItsOwn)
{
    struct Case
    {
        const char* what;
        uid_t euid;
        bool rootEntry; // else the password database has none for root
        quorvEnvironment given;
        // Besides what every root run is set (Set), with HOME from here.
        quorvEnvironment expected;
        const char* formerHome; // "" when the run keeps its home
        std::vector<uid_t> placers;
    };
    const Case cases[] = {
        {"another user's home: root's own, the user's folders dropped, root's kept",
         0,
         true,
         {{"HOME", "{d}/user"},
          {"XDG_CONFIG_HOME", "{d}/user/.config"},
          {"XDG_CACHE_HOME", "{d}/rootcache"},
          {"XDG_DATA_HOME", "{d}/user/.local/share"},
          {"XDG_STATE_HOME", "{d}/user/.local/state"},
          {"XDG_RUNTIME_DIR", "{d}/rootrun"},
          {"TMPDIR", "{d}/user/.cache"}},
         {{"HOME", "{d}/root"},
          {"XAUTHORITY", "{d}/user/.Xauthority"},
          {"XDG_CACHE_HOME", "{d}/rootcache"},
          {"XDG_RUNTIME_DIR", "{d}/rootrun"},
          {"DBUS_SESSION_BUS_ADDRESS", ""}},
         "{d}/user",
         {kUser}},
        {"a runtime folder of the user's dropped, and with it the way to a bus",
         0,
         true,
         {{"HOME", "{d}/user"}, {"XDG_RUNTIME_DIR", "{d}/user/.cache"}},
         {{"HOME", "{d}/root"},
          {"XAUTHORITY", "{d}/user/.Xauthority"},
          {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
         "{d}/user",
         {kUser}},
        {"a temporary folder of root's, or a sticky one of root's, is kept",
         0,
         true,
         {{"HOME", "{d}/roothome"}, {"TMPDIR", "{d}/sticky"}},
         {{"HOME", "{d}/roothome"}, {"TMPDIR", "{d}/sticky"}},
         "",
         {}},
        {"credentials given are kept to be checked, with sudo's caller among their placers",
         0,
         true,
         {{"HOME", "{d}/user/"}, {"XAUTHORITY", "/run/display/auth"}, {"SUDO_UID", "4242"}},
         {{"HOME", "{d}/root"}, {"XAUTHORITY", "/run/display/auth"}},
         "{d}/user/",
         {kUser, kThirdUser}},
        {"sudo's caller who owns the home is named once; a SUDO_UID that is no uid is none",
         0,
         true,
         {{"HOME", "{d}/user"}, {"SUDO_UID", std::to_string(kUser)}},
         {{"HOME", "{d}/root"}, {"XAUTHORITY", "{d}/user/.Xauthority"}},
         "{d}/user",
         {kUser}},
        {"no credentials in the former home: none named",
         0,
         true,
         {{"HOME", "{d}/bare"}, {"SUDO_UID", "12x"}},
         {{"HOME", "{d}/root"}},
         "{d}/bare",
         {kUser}},
        {"a home that is not there is not root's",
         0,
         true,
         {{"HOME", "{d}/gone"}},
         {{"HOME", "{d}/root"}},
         "{d}/gone",
         {}},
        {"no entry for root in the password database: the top folder, as login gives, and no names",
         0,
         false,
         {{"HOME", "{d}/user"}, {"USER", "u"}},
         {{"HOME", "/"},
          {"XAUTHORITY", "{d}/user/.Xauthority"},
          {"USER", ""},
          {"LOGNAME", ""},
          {"SHELL", ""}},
         "{d}/user",
         {kUser}},
        {"a home of root's stays, with root's folders; an empty folder is none",
         0,
         true,
         {{"HOME", "{d}/roothome"}, {"XDG_CACHE_HOME", "{d}/rootcache"}, {"XDG_CONFIG_HOME", ""}},
         {{"HOME", "{d}/roothome"}, {"XDG_CACHE_HOME", "{d}/rootcache"}},
         "",
         {}},
        {"a home of root's stays, the user's folders are dropped",
         0,
         true,
         {{"HOME", "{d}/roothome"}, {"XDG_CONFIG_HOME", "{d}/user/.config"}, {"TMPDIR", "{d}/user"}},
         {{"HOME", "{d}/roothome"}},
         "",
         {}},
        {"HOME unset: root's own, nothing to report", 0, true, {}, {{"HOME", "{d}/root"}}, "", {}},
        {"HOME empty: root's own, nothing to report",
         0,
         true,
         {{"HOME", ""}},
         {{"HOME", "{d}/root"}},
         "",
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RootEntry root(Path("root"));
        const quorvRootEnvironment start =
            quorvEnvironmentForRoot(c.euid, c.rootEntry ? root.Get() : nullptr, Fill(c.given));
        quorvEnvironment expected = With(Set(""), Fill(c.expected));
        // Unset, where an empty value stands in the case.
        for (auto entry = expected.begin(); entry != expected.end();)
            entry = entry->second.empty() ? expected.erase(entry) : std::next(entry);
        EXPECT_EQ(start.kept, expected);
        EXPECT_EQ(start.moved.formerHome, Fill(c.formerHome));
        EXPECT_EQ(start.moved.rootHome, *c.formerHome ? start.kept.at("HOME") : "");
        EXPECT_EQ(start.credentialPlacers, c.placers);
    }
}

// What stands at the credentials' name: read only when it is a regular file of a credentials
// file's size that root, the former home's owner or sudo's caller placed; never waited on, never
// read when too large.
TEST_F(RootEnvironmentTest, TheDisplaysCredentialsAreReadOnlyFromAFileTheRightUserPlaced)
{
    MakeFile(Path("user/root.auth"), "root's cookie", 0, 0600);
    MakeFile(Path("user/third.auth"), "third's cookie", kThirdUser, 0600);
    ASSERT_EQ(mkfifo(Path("user/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mknod(Path("user/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
    MakeLink("/dev/zero", Path("user/to_zero"), kUser);
    MakeLink(Path("user/third.auth"), Path("user/to_third"), kUser);
    MakeLink(Path("user/.Xauthority"), Path("user/to_own"), kUser);
    MakeDir(Path("user/folder"), kUser, 0700);
    // The largest used, one byte more, and a sparse file of 10 GB the X library would read whole.
    const std::string largest(static_cast<size_t>(QUORV_DISPLAY_CREDENTIALS_MAX), 'c');
    MakeFile(Path("user/largest"), largest, kUser, 0600);
    MakeFile(Path("user/larger"), largest + "c", kUser, 0600);
    MakeFile(Path("user/sparse"), "", kUser, 0600);
    ASSERT_EQ(truncate(Path("user/sparse").c_str(), 10LL << 30), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", Path("user/socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

    struct Case
    {
        const char* name;
        std::vector<uid_t> placers;
        // What is read through the descriptor, or a part of the refusal.
        std::string content;
        std::string refusal;
    };
    const Case cases[] = {
        {"root.auth", {}, "root's cookie", ""},
        {".Xauthority", {kUser}, "cookie", ""},
        {"third.auth", {kThirdUser}, "third's cookie", ""},
        // The user's link to the user's own file, as a desktop may place it.
        {"to_own", {kUser}, "cookie", ""},
        {".Xauthority", {}, "", "it belongs to uid 65534, not to root"},
        {"third.auth", {kUser}, "", "it belongs to uid 4242, not to root"},
        {"fifo", {kUser}, "", "it is a FIFO"},
        {"zero", {kUser}, "", "it is a device"},
        {"socket", {kUser}, "", "it is a socket"},
        {"folder", {kUser}, "", "it is a folder"},
        {"gone", {kUser}, "", "it is not there"},
        {"largest", {kUser}, largest, ""},
        {"larger",
         {kUser},
         "",
         "it holds 1048577 bytes, more than any display's credentials (at most 1048576)"},
        {"sparse", {kUser}, "", "it holds 10737418240 bytes, more than any display's credentials"},
        // Links the user placed to what the user does not own.
        {"to_zero", {kUser}, "", "to_zero is a link another user placed (uid 65534), leading to /dev/zero"},
        {"to_third", {kUser}, "", "which belongs to uid 4242"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string why;
        const auto before = std::chrono::steady_clock::now();
        const int fd = quorvOpenDisplayCredentials(Path("user/") + c.name, c.placers, why);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        if (c.content.empty())
        {
            EXPECT_EQ(fd, -1);
            EXPECT_FALSE(why.empty());
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            if (fd >= 0)
                close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << why;
        EXPECT_TRUE(why.empty()) << why;
        // A program the run starts reads the copy, not the descriptor.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(quorvtest::ReadFile("/proc/self/fd/" + std::to_string(fd)), c.content);
        close(fd);
    }
    close(sock);
}

// The program's own environment; the test's own is given back afterwards.
class RootEnvironmentProcessTest : public RootEnvironmentTest
{
protected:
    void SetUp() override
    {
        RootEnvironmentTest::SetUp();
        for (char** entry = environ; entry && *entry; ++entry)
            m_saved.push_back(*entry);
    }
    void TearDown() override
    {
        clearenv();
        for (const std::string& entry : m_saved)
        {
            const size_t equals = entry.find('=');
            if (equals != std::string::npos)
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
    }
    // The environment quorvStartRootFromPlainEnvironment leaves from given.
    quorvEnvironment StartFrom(const quorvEnvironment& given)
    {
        clearenv();
        for (const auto& entry : given)
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        quorvStartRootFromPlainEnvironment();
        quorvEnvironment now;
        for (char** entry = environ; entry && *entry; ++entry)
        {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            now[text.substr(0, equals)] = text.substr(equals + 1);
        }
        return now;
    }

    std::vector<std::string> m_saved;
};

// What the run and the programs it starts read is a private copy of what was checked, in the
// program's own temporary folder, gone at exit.
TEST_F(RootEnvironmentProcessTest, TheCredentialsAreCopiedFromTheDescriptorChecked)
{
    // Bytes of every value, as a real file holds.
    std::string cookie;
    for (int byte = 0; byte < 256; ++byte)
        cookie += static_cast<char>(byte);
    MakeFile(Path("user/.Xauthority"), cookie, kUser, 0644);
    const quorvEnvironment given = Fill({{"HOME", "{d}/user"},
                                         {"DISPLAY", ":7"},
                                         {"GTK_MODULES", "evil"},
                                         {"XDG_CONFIG_HOME", "{d}/user/.config"},
                                         {"XDG_CACHE_HOME", "{d}/rootcache"},
                                         // The program's temporary folder in the test's own.
                                         {"TMPDIR", "{d}/sticky"}});
    const mode_t mask = umask(0);
    const quorvEnvironment now = StartFrom(given);
    umask(mask);
    const struct passwd* root = getpwuid(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(now.count("GTK_MODULES"), 0u);
    EXPECT_EQ(now.count("XDG_CONFIG_HOME"), 0u);
    EXPECT_EQ(now.at("XDG_CACHE_HOME"), Path("rootcache"));
    EXPECT_EQ(now.at("HOME"), root->pw_dir);
    EXPECT_EQ(now.at("DISPLAY"), ":7");
    EXPECT_EQ(quorvRootHome().formerHome, Path("user"));
    EXPECT_EQ(quorvRootHome().rootHome, root->pw_dir);
    EXPECT_EQ(quorvDisplayCredentialsNotice(), "");

    // The copy: root's own, 0600 whatever the umask, one name, in the folder the log goes to.
    const std::string copy = now.count("XAUTHORITY") ? now.at("XAUTHORITY") : "(unset)";
    const std::string folder = quorvGetProgramTempDir().ToStdString();
    ASSERT_EQ(folder, Path("sticky/quorvane-0"));
    EXPECT_EQ(copy.compare(0, folder.size() + 1, folder + "/"), 0) << copy << " is not in " << folder;
    EXPECT_EQ(copy.find('/', folder.size() + 1), std::string::npos) << copy;
    struct stat st;
    ASSERT_EQ(lstat(copy.c_str(), &st), 0) << copy;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(quorvtest::ReadFile(copy), cookie);
    // A name swapped after the check leads nowhere: what was checked was copied.
    MakeFile(Path("user/swapped"), "another cookie", kUser, 0600);
    ASSERT_EQ(rename(Path("user/swapped").c_str(), Path("user/.Xauthority").c_str()), 0);
    EXPECT_EQ(quorvtest::ReadFile(copy), cookie);
    quorvRemoveDisplayCredentialsCopy();
    EXPECT_NE(lstat(copy.c_str(), &st), 0) << copy << " is left";

    // A run that ends removes its copy, also a run of its own at the same time, which makes one
    // of another name.
    MakeFile(Path("user/.Xauthority"), cookie, kUser, 0600);
    int names[2];
    ASSERT_EQ(pipe(names), 0);
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        close(names[0]);
        const quorvEnvironment started = StartFrom(given);
        const std::string made = started.count("XAUTHORITY") ? started.at("XAUTHORITY") : "";
        const bool told = write(names[1], made.c_str(), made.size()) == static_cast<ssize_t>(made.size());
        close(names[1]);
        exit(told ? 0 : 1);
    }
    close(names[1]);
    const quorvEnvironment again = StartFrom(given);
    std::string childCopy;
    char buffer[512];
    for (ssize_t got; (got = read(names[0], buffer, sizeof buffer)) > 0;)
        childCopy.append(buffer, static_cast<size_t>(got));
    close(names[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(childCopy.empty());
    EXPECT_NE(childCopy, again.at("XAUTHORITY"));
    EXPECT_NE(lstat(childCopy.c_str(), &st), 0) << childCopy << " is left after its run ended";
    EXPECT_EQ(quorvtest::ReadFile(again.at("XAUTHORITY")), cookie);
    quorvRemoveDisplayCredentialsCopy();
}

TEST_F(RootEnvironmentProcessTest, CredentialsNotUsedAreDroppedWithTheReason)
{
    ASSERT_EQ(unlink(Path("user/.Xauthority").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("user/.Xauthority").c_str(), 0600), 0);
    ASSERT_EQ(chown(Path("user/.Xauthority").c_str(), kUser, kUser), 0);
    const quorvEnvironment now = StartFrom(Fill({{"HOME", "{d}/user"}, {"DISPLAY", ":7"}}));
    EXPECT_EQ(now.count("XAUTHORITY"), 0u);
    EXPECT_EQ(now.at("DISPLAY"), ":7");
    EXPECT_EQ(quorvDisplayCredentialsNotice(),
              "The display's credentials " + Path("user/.Xauthority") + " are not used: it is a FIFO.");

    // Credentials larger than any real file are said, unread, and the start goes on at once.
    ASSERT_EQ(unlink(Path("user/.Xauthority").c_str()), 0);
    MakeFile(Path("user/.Xauthority"), "", kUser, 0600);
    ASSERT_EQ(truncate(Path("user/.Xauthority").c_str(), 10LL << 30), 0);
    const auto before = std::chrono::steady_clock::now();
    const quorvEnvironment large = StartFrom(Fill({{"HOME", "{d}/user"}, {"DISPLAY", ":7"}}));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(large.count("XAUTHORITY"), 0u);
    EXPECT_EQ(quorvDisplayCredentialsNotice(), "The display's credentials " + Path("user/.Xauthority") +
                                                   " are not used: it holds 10737418240 bytes, more than "
                                                   "any display's credentials (at most 1048576).");
}
} // namespace
