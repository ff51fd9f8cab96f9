#include "core/base/result.h"

#include <cerrno>
#include <cstdio>

namespace
{
constexpr char kPcapPrefix[] = "PCAP error - ";
constexpr size_t kPrefixLength = sizeof(kPcapPrefix) - 1;

// The prefix and the libpcap area lie in one array, so the whole message is available as one
// C string without copying. The extra byte keeps the text terminated even if libpcap fills the
// whole area. One per thread, so that a capture thread's failure never rewrites the text the GUI
// thread is about to show.
thread_local char t_errorBuffer[kPrefixLength + QUORV_PCAP_ERRBUF_SIZE + 1] = "PCAP error - ";
thread_local std::string t_refusal;

struct ResultText
{
    int32_t code;
    const char* text;
};

constexpr ResultText kResultTexts[] = {
    {QUORV_RESULT_SUCCESS, "Success, no error"},
    {QUORV_RESULT_ZERO_BYTES, "Zero bytes received"},
    {QUORV_RESULT_NO_MEMORY, "Insufficient or inaccessible memory"},
    {QUORV_RESULT_PERMISSION_DENIED, "Permission denied"},
    {QUORV_RESULT_INVALID_PARAMETER, "Invalid parameter"},
    {QUORV_RESULT_NOT_SUPPORTED, "Operation not supported"},
    {QUORV_RESULT_SOCKET_ERROR, "Winsock error"},
    {QUORV_RESULT_NO_INTERFACE, "No capture interface found"},
    {QUORV_RESULT_NO_SUCH_DEVICE, "No such device"},
    {QUORV_RESULT_INTERFACE_DOWN, "Interface is not up"},
    {QUORV_RESULT_INVALID_FD, "Invalid file descriptor"},
    {QUORV_RESULT_INVALID_FORMAT, "Invalid message format"},
    {QUORV_RESULT_UNKNOWN, "Unknown error"},
};
} // namespace

wxString ResultToText(int32_t code)
{
    if (code == QUORV_RESULT_PCAP_ERROR)
        return wxString(PcapGetErrorMessage());
    if (code == QUORV_RESULT_REFUSED)
        return wxString(t_refusal);
    for (const ResultText& entry : kResultTexts)
        if (entry.code == code)
            return wxString(entry.text);
    return wxString("Unknown error");
}

char* PcapGetErrorBuffer()
{
    return t_errorBuffer + kPrefixLength;
}

const char* PcapGetErrorMessage()
{
    t_errorBuffer[sizeof(t_errorBuffer) - 1] = '\0';
    return t_errorBuffer;
}

void PcapSetErrorText(const char* text)
{
    snprintf(PcapGetErrorBuffer(), QUORV_PCAP_ERRBUF_SIZE, "%s", text ? text : "");
}

void ResultSetRefusal(const std::string& text)
{
    t_refusal = text;
}

int32_t ResultFromErrno()
{
    switch (errno)
    {
    case EBADF:
        return QUORV_RESULT_INVALID_FD;
    case ENOMEM:
    case EFAULT:
    case ENOBUFS:
        return QUORV_RESULT_NO_MEMORY;
    case EACCES:
        return QUORV_RESULT_PERMISSION_DENIED;
    case EINVAL:
        return QUORV_RESULT_INVALID_PARAMETER;
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
        return QUORV_RESULT_NOT_SUPPORTED;
    default:
        return QUORV_RESULT_UNKNOWN;
    }
}
