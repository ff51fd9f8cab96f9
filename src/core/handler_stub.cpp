// Stands in for the packet handler until the model is built from frames: capture runs, and every
// frame it reads goes nowhere. The real PcapPacketHandler takes this file's place.
#include "core/capture.h"

void PcapPacketHandler(u_char*, const struct pcap_pkthdr*, const u_char*) {}
