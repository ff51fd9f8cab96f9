// Status codes: above 0 is success, 0 and below failure. Each code has a fixed text; -5 carries the
// libpcap error text of the calling thread's last failed call, -13 the calling thread's last
// refusal, a text of the program's own. Every thread has its own texts: capture threads fail while
// the GUI thread opens files, and neither may overwrite the other's.
#pragma once

#include <cstdint>
#include <string>
#include <wx/string.h>

enum quorvResult : int32_t
{
    QUORV_RESULT_SUCCESS = 1,
    QUORV_RESULT_ZERO_BYTES = 0,
    QUORV_RESULT_NO_MEMORY = -1,
    QUORV_RESULT_PERMISSION_DENIED = -2,
    QUORV_RESULT_INVALID_PARAMETER = -3,
    QUORV_RESULT_NOT_SUPPORTED = -4,
    QUORV_RESULT_PCAP_ERROR = -5,
    QUORV_RESULT_SOCKET_ERROR = -6,
    QUORV_RESULT_NO_INTERFACE = -7,
    QUORV_RESULT_NO_SUCH_DEVICE = -8,
    QUORV_RESULT_INTERFACE_DOWN = -9,
    QUORV_RESULT_INVALID_FD = -10,
    QUORV_RESULT_INVALID_FORMAT = -11,
    QUORV_RESULT_UNKNOWN = -12,
    // The program itself would not, or could not, use a file a person named: no libpcap error, so
    // its text carries no "PCAP error - ".
    QUORV_RESULT_REFUSED = -13,
};

// Size of the libpcap text area of the error buffer (libpcap's PCAP_ERRBUF_SIZE).
constexpr size_t QUORV_PCAP_ERRBUF_SIZE = 256;

inline bool ResultSucceeded(int32_t code)
{
    return code > 0;
}
inline bool ResultFailed(int32_t code)
{
    return code <= 0;
}

wxString ResultToText(int32_t code);

// The calling thread's text area. Hand libpcap a buffer of the call's own and copy its text here
// only when the call failed: a call that succeeds may still write a warning into its buffer.
char* PcapGetErrorBuffer();
// "PCAP error - " immediately followed by the calling thread's text.
const char* PcapGetErrorMessage();
// Copies a libpcap text into the calling thread's area (bounded, always terminated).
void PcapSetErrorText(const char* text);

// The text -13 shows for the calling thread, whole (a refusal names paths of any length).
void ResultSetRefusal(const std::string& text);

// Maps the calling thread's errno to a status code.
int32_t ResultFromErrno();
