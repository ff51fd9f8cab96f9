// The capture layer for window tests that read shared captures: libpcap lists no interface of
// this machine, only the capture file's, and the settings are fresh.
#pragma once

#include "core/base/result.h"
#include "core/capture/capture.h"
#include "core/capture/pcap_api.h"
#include "core/capture/pcap_intf.h"
#include "core/fake_devices.h"
#include "devices/fresh_prefs.h"

#include <gtest/gtest.h>

namespace quorvtest
{
inline void StartFileCaptureLayer(wxMutex* lock)
{
    UseFakeDevices({});
    const int32_t result = PcapInitialize(lock);
    ASSERT_TRUE(result == QUORV_RESULT_SUCCESS || result == QUORV_RESULT_NO_INTERFACE) << result;
    CreateFreshPreferences(lock, PcapGetFileInterfaceIndex());
}

// After every device and message of the capture has gone.
inline void StopFileCaptureLayer()
{
    ReleasePreferences();
    PcapTerminate();
    PcapSetApi(nullptr);
}
} // namespace quorvtest
