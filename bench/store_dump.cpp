// Loads a capture file the way the program does and prints what the store and the device model
// hold afterwards: every stored message (number, type, length, time, sender, bytes' hash), the
// store's counters and newest-message entries, every device and every network. Two builds that
// must keep the same results give the same output for the same file and limits.
//
//     store_dump FILE [--count N | --blocks N | --age SECONDS]
//
// With --age the store keeps messages by age; there is no event loop for its timer here, so
// after loading the age rule runs once, at the time a minute after the middle stored message.
#include "core/capture/capture.h"
#include "core/model/dev.h"
#include "core/model/devlist.h"
#include "core/model/net.h"
#include "core/store/capture_time.h"
#include "core/store/msg.h"
#include "core/store/msglist.h"
#include "core/capture/pcap_intf.h"
#include "core/settings/prefs.h"
#include "core/base/result.h"
#include "file_read_bench.h"
#include "model_run.h"
#include "run_folder.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <wx/init.h>

namespace
{
uint64_t Hash(const uint8_t* bytes, size_t length)
{
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

uint64_t IdentityOf(const PtpPortIdentity& identity)
{
    return Hash(reinterpret_cast<const uint8_t*>(&identity), sizeof(identity));
}

unsigned long long NumberOf(const quorvMsg* message)
{
    return message ? (unsigned long long)message->m_number : 0ull;
}

void DumpDevice(const quorvDev* device, const quorvMsgList* store)
{
    printf("dev %016" PRIx64 " addr=%s state=%d version=%d type=%d protocol=%d sdo=%d domain=%d vlan=%d "
           "delay=%d profile=%d sender=%d announces=%u syncs=%u master=%016" PRIx64 " latest=",
           IdentityOf(device->m_portIdentity), (const char*)device->m_address.utf8_str(), device->m_state,
           device->m_version, device->m_type, device->m_protocol, device->m_sdoId, device->m_domain,
           device->m_vlanId, device->m_delayMechanism, device->m_profile, device->m_isSender ? 1 : 0,
           device->m_announceCount, device->m_syncCount,
           device->m_master ? IdentityOf(device->m_master->m_portIdentity) : 0);
    for (int32_t type = 0; type < QUORV_DEV_LATEST_TYPES; ++type)
        printf("%llu,", NumberOf(store->FindLatest(type, device)));
    printf("\n");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf(stderr, "usage: %s FILE [--count N | --blocks N | --age SECONDS]\n", argv[0]);
        return 2;
    }
    const quorvRunFolder folder("quorv_store_dump");
    if (!folder.IsOk())
        return 1;
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;

    quorvModelRun run(argc, argv, true);
    wxMutex& lock = run.lock;
    quorvMsgList* store = run.store;
    quorvDevList* devices = run.devices;
    const std::string& option = run.option;

    const int32_t result = PcapOpenCaptureFile(wxString::FromUTF8(argv[1]), store, devices);
    if (result != QUORV_RESULT_SUCCESS)
    {
        fprintf(stderr, "open failed: %s\n", (const char*)ResultToText(result).utf8_str());
        return 1;
    }
    const bool whole = BenchReportFileRead(BenchWaitForFileRead(std::chrono::milliseconds(5)));
    PcapStopCapture();
    if (!whole)
        return 1;

    if (option == "--age")
    {
        int64_t nowMs = 0;
        {
            wxMutexLocker locker(lock);
            if (!store->m_messages.empty())
                nowMs = CaptureTimeToMilliseconds(store->m_messages[store->m_messages.size() / 2]->m_captureTime) +
                        60000;
        }
        store->m_memoryManager->RemoveExpired(nowMs);
    }

    {
        wxMutexLocker locker(lock);
        printf("count=%llu stored=%zu sync=%llu req=%llu resp=%llu fup=%llu ann=%llu sig=%llu mgmt=%llu "
               "other=%llu\n",
               (unsigned long long)store->m_count, store->m_messages.size(),
               (unsigned long long)store->m_syncCount, (unsigned long long)store->m_requestCount,
               (unsigned long long)store->m_responseCount, (unsigned long long)store->m_followUpCount,
               (unsigned long long)store->m_announceCount, (unsigned long long)store->m_signallingCount,
               (unsigned long long)store->m_managementCount, (unsigned long long)store->m_otherCount);
        printf("latest any=");
        for (int32_t type = 0; type < QUORV_DEV_LATEST_TYPES; ++type)
            printf("%llu,", NumberOf(store->FindLatest(type, nullptr)));
        printf("\n");
        for (const quorvMsg* message : store->m_messages)
            printf("msg %llu type=%d len=%u t=%lld.%06lld dev=%016" PRIx64 " src=%016" PRIx64 " data=%016" PRIx64
                   "\n",
                   (unsigned long long)message->m_number, message->m_messageType, message->m_length,
                   (long long)message->m_captureTime.seconds, (long long)message->m_captureTime.microseconds,
                   message->m_dev ? IdentityOf(message->m_dev->m_portIdentity) : 0,
                   IdentityOf(message->m_sourcePortIdentity), Hash(message->m_data, message->m_length));
        for (const quorvDev* device : devices->m_devices)
            DumpDevice(device, store);
        for (const quorvNet* network : devices->m_networks)
            printf("net version=%d protocol=%d sdo=%d domain=%d vlan=%d best=%016" PRIx64 " masters=%zu slaves=%zu\n",
                   network->m_version, network->m_protocol, network->m_sdoId, network->m_domain, network->m_vlanId,
                   network->m_bestMaster ? IdentityOf(network->m_bestMaster->m_portIdentity) : 0,
                   network->m_masters.size(), network->m_slaves.size());
    }

    return 0;
}
