// The packet handler: the one place where the model grows.
//
// libpcap runs it on a capture thread for every frame that passed the capture filter, live or
// read from a capture file. It turns the frame into a message, has it dissected, finds or creates
// the device that sent it and the devices it names, learns types, states, masters, rates and
// flags from the message type, creates the sender's network, marks duplicates and appends the
// message to the store. The model lock is held for the whole frame, so the GUI sees a frame's
// effects complete or not at all.
#pragma once

#include <cstdint>
#include <pcap/pcap.h>

class quorvDevList;
class quorvMsgList;
class quorvPcapIntf;

// PcapPacketHandler (declared with the capture threads in capture.h) feeds each frame into the
// current capture's store and device list through PcapHandleFrame.

// One frame of the interface into the given store and device list.
void PcapHandleFrame(quorvPcapIntf* intf, const struct pcap_pkthdr* header, const uint8_t* bytes,
                     quorvMsgList* store, quorvDevList* devices);
