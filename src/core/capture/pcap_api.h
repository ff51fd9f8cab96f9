// The libpcap calls of the capture layer, gathered in one table of function pointers.
//
// The program always runs on the real libpcap. Tests swap the table to steer what libpcap reports
// (the device list, activation results, filter failures) without privileges or real interfaces.
#pragma once

#include <pcap/pcap.h>

struct quorvPcapApi
{
    int (*findalldevs)(pcap_if_t** devices, char* errorBuffer);
    void (*freealldevs)(pcap_if_t* devices);
    pcap_t* (*create)(const char* device, char* errorBuffer);
    int (*setPromisc)(pcap_t* pcap, int on);
    int (*setTimeout)(pcap_t* pcap, int milliseconds);
    int (*activate)(pcap_t* pcap);
    int (*compile)(pcap_t* pcap, struct bpf_program* program, const char* text, int optimize,
                   bpf_u_int32 netmask);
    int (*setfilter)(pcap_t* pcap, struct bpf_program* program);
    void (*freecode)(struct bpf_program* program);
    char* (*geterr)(pcap_t* pcap);
    void (*breakloop)(pcap_t* pcap);
    void (*close)(pcap_t* pcap);
};

// The table in force.
const quorvPcapApi& PcapApi();

// Replaces the table; null restores the real libpcap. Only for tests, and only while no capture
// thread runs: the table is read without a lock.
void PcapSetApi(const quorvPcapApi* api);
