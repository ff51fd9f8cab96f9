/*
 * Checks how result codes become text and success or failure, and how errno becomes a code. Most
 * texts are fixed per code, but those for a libpcap error and a refusal come from stored text, so
 * these tests set that text first and then ask for it by code.
 */
#include "core/base/result.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <cerrno>
#include <thread>

TEST(Result, TextTable)
{
    struct Case
    {
        int32_t code;
        const char* text;
    };
    // The codes 2 and -14 have no text of their own and get the same one as -12.
    const Case cases[] = {
        {1, "Success, no error"},
        {0, "Zero bytes received"},
        {-1, "Insufficient or inaccessible memory"},
        {-2, "Permission denied"},
        {-3, "Invalid parameter"},
        {-4, "Operation not supported"},
        {-6, "Winsock error"},
        {-7, "No capture interface found"},
        {-8, "No such device"},
        {-9, "Interface is not up"},
        {-10, "Invalid file descriptor"},
        {-11, "Invalid message format"},
        {-12, "Unknown error"},
        {2, "Unknown error"},
        {-14, "Unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResultToText(c.code), wxString(c.text)) << c.code;
    EXPECT_TRUE(ResultSucceeded(1));
    // Zero bytes received counts as a failure, so success starts above zero.
    EXPECT_FALSE(ResultSucceeded(0));
    EXPECT_TRUE(ResultFailed(0));
    EXPECT_TRUE(ResultFailed(-12));
}

TEST(Result, PcapErrorCarriesLibpcapText)
{
    const char* path = "/nonexistent/quorvane/missing.pcap";
    pcap_t* handle = pcap_open_offline(path, PcapGetErrorBuffer());
    ASSERT_EQ(handle, nullptr);
    wxString text = ResultToText(QUORV_RESULT_PCAP_ERROR);
    EXPECT_TRUE(text.StartsWith("PCAP error - ")) << text;
    EXPECT_NE(text.Find(path), wxNOT_FOUND) << text;
    // The prefix "PCAP error - " is 13 characters long, so what follows it must equal the buffer
    // libpcap filled.
    EXPECT_STREQ(PcapGetErrorMessage() + 13, PcapGetErrorBuffer());

    // A text longer than the area is cut, never written past it.
    std::string longText(1000, 'x');
    PcapSetErrorText(longText.c_str());
    EXPECT_EQ(strlen(PcapGetErrorBuffer()), QUORV_PCAP_ERRBUF_SIZE - 1);
}

// A refusal is the program's own text, whole however long the paths it names, and each thread's
// own: a capture thread's failure never rewrites the text the window is about to show.
TEST(Result, RefusalCarriesTheProgramsOwnTextWhole)
{
    const std::string refusal = "/home/u/" + std::string(300, 'a') + " is a FIFO";
    ResultSetRefusal(refusal);
    PcapSetErrorText("libpcap's text");
    EXPECT_EQ(ResultToText(QUORV_RESULT_REFUSED), wxString(refusal));
    // Joined before the next check, so the other thread's refusal has certainly been set by then.
    std::thread([] { ResultSetRefusal("another thread's refusal"); }).join();
    EXPECT_EQ(ResultToText(QUORV_RESULT_REFUSED), wxString(refusal));
    EXPECT_EQ(ResultToText(QUORV_RESULT_PCAP_ERROR), "PCAP error - libpcap's text");
}

TEST(Result, FromErrno)
{
    // EPERM gives the unknown error -12, unlike EACCES, which gives -2; an errno of 0 gives -12
    // too.
    const std::pair<int, int32_t> cases[] = {
        {EBADF, -10}, {ENOMEM, -1},          {EFAULT, -1},       {ENOBUFS, -1}, {EACCES, -2},
        {EINVAL, -3}, {EPROTONOSUPPORT, -4}, {EAFNOSUPPORT, -4}, {EPERM, -12},  {0, -12},
    };
    for (auto [err, code] : cases)
    {
        // Set anew right before the call, which takes its input from errno alone.
        errno = err;
        EXPECT_EQ(ResultFromErrno(), code) << err;
    }
}
