// What tshark selects from a capture with a display filter, to hold a filtered save against.
#pragma once

#include "core/pcap_read_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/filename.h>

namespace quorvtest
{
// The frames tshark selects from a capture with a display filter, as a classic pcap file.
inline PcapCapture TsharkSelect(const std::string& capture, const std::string& filter)
{
    const std::string out = (wxFileName::GetTempDir() + "/tshark_selected.pcap").ToStdString();
    std::remove(out.c_str());
    const std::string command =
        "tshark -r '" + capture + "' -Y '" + filter + "' -F pcap -w '" + out + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadCapture(out);
}

// The same frames in the same order, time stamps and bytes alike; at least one.
inline void ExpectSameRecords(const PcapCapture& ours, const PcapCapture& theirs)
{
    ASSERT_TRUE(ours.opened) << ours.error;
    ASSERT_TRUE(theirs.opened) << theirs.error;
    ASSERT_GT(theirs.records.size(), 0u);
    ASSERT_EQ(ours.records.size(), theirs.records.size());
    for (size_t i = 0; i < ours.records.size(); ++i)
    {
        EXPECT_EQ(ours.records[i].seconds, theirs.records[i].seconds) << i;
        EXPECT_EQ(ours.records[i].microseconds, theirs.records[i].microseconds) << i;
        EXPECT_EQ(ours.records[i].bytes, theirs.records[i].bytes) << i;
    }
}
} // namespace quorvtest
