// The two drivers' protocols: the I/O control codes of the diagnostic driver (device type
// 0x8303) and of the protocol driver (device type 0x8000), and the NDIS object ids the protocol
// driver answers. The channels, the drivers and the tests share this one header.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <iterator>

// Chkdrv20, on the device "\\.\Chkdrv20". Each request carries one block of its own size,
// in both directions (kDiagRequestBlocks).
constexpr DWORD IOCTL_DIAG_READ_MAC = 0x830320C0;
constexpr DWORD IOCTL_DIAG_READ_PCI_CONFIG = 0x830320D0;
constexpr DWORD IOCTL_DIAG_READ_REGISTER = 0x83032100;
constexpr DWORD IOCTL_DIAG_WRITE_REGISTER = 0x83032104;
constexpr DWORD IOCTL_DIAG_PHY = 0x83032124;
constexpr DWORD IOCTL_DIAG_REGISTER_SELF_TEST = 0x83032140;
constexpr DWORD IOCTL_DIAG_EEPROM_SELF_TEST = 0x83032144;
constexpr DWORD IOCTL_DIAG_CONTROL_857 = 0x8303215C;
constexpr DWORD IOCTL_DIAG_CONTROL_860 = 0x83032180;
constexpr DWORD IOCTL_DIAG_NWAY = 0x83032184;

// NetXfr, on each adapter's device "\\.\VNLPKT_{instance}", which the document names
// "\Device\VNLPKT_{instance}".
constexpr const char* kPacketDevicePrefix = "VNLPKT_";
constexpr const char* kPacketNtDevicePrefix = "\\Device\\VNLPKT_";
constexpr DWORD IOCTL_PACKET_SET_OID = 0x80000000;
constexpr DWORD IOCTL_PACKET_QUERY_OID = 0x80000004;
constexpr DWORD IOCTL_PACKET_CONTROL2 = 0x80000008;
constexpr DWORD IOCTL_PACKET_SET_OPTION = 0x80000010;

// NDIS objects.
constexpr DWORD OID_GEN_LINK_SPEED = 0x00010107;
constexpr DWORD OID_GEN_CURRENT_PACKET_FILTER = 0x0001010E;
constexpr DWORD OID_GEN_MEDIA_CONNECT_STATUS = 0x00010114;
constexpr DWORD OID_GEN_XMIT_OK = 0x00020101;
constexpr DWORD OID_GEN_RCV_OK = 0x00020102;
constexpr DWORD OID_GEN_XMIT_ERROR = 0x00020103;
constexpr DWORD OID_GEN_RCV_ERROR = 0x00020104;
constexpr DWORD OID_802_3_CURRENT_ADDRESS = 0x01010102;

namespace protocol {

// The two services and the files their drivers are loaded from.
constexpr const char* kDiagServiceName = "Chkdrv20";
constexpr const char* kDiagDriverFile = "Chkdrv20.sys";
constexpr const char* kPacketServiceName = "NetXfr";
constexpr const char* kPacketDriverFile = "NETXFR.sys";

// What OID_GEN_MEDIA_CONNECT_STATUS answers.
constexpr DWORD kMediaConnected = 0;
constexpr DWORD kMediaDisconnected = 1;
// OID_GEN_LINK_SPEED counts in units of 100 bit/s.
constexpr DWORD kLinkSpeedUnitBitsPerSecond = 100;
constexpr DWORD kLinkSpeedUnitsPerMbps = 1000000 / kLinkSpeedUnitBitsPerSecond;

// The four packet counters the protocol driver answers, in the order every side keeps them (the
// sources' counters, the lab file, the Statistics rows, probix's keys and the export's metrics).
struct CounterRow {
    DWORD oid;
    const char* labName;  // in the lab file, and with "_per_s" its rate
    const char* rowTitle; // the General page's Statistics row
    const char* jsonKey;  // probix show --json
    const char* metric;   // the Prometheus export's counter
    const char* metricHelp;
};
inline constexpr CounterRow kCounters[] = {
    {OID_GEN_XMIT_OK, "xmit_ok", "Packet Sent", "tx_packets", "probix_transmit_packets_total",
     "Packets the adapter sent."},
    {OID_GEN_RCV_OK, "rcv_ok", "Packet Received", "rx_packets", "probix_receive_packets_total",
     "Packets the adapter received."},
    {OID_GEN_XMIT_ERROR, "xmit_error", "Error(Send)", "tx_errors", "probix_transmit_errors_total",
     "Packets the adapter failed to send."},
    {OID_GEN_RCV_ERROR, "rcv_error", "Error(Receive)", "rx_errors", "probix_receive_errors_total",
     "Received packets the adapter found in error."},
};
constexpr std::size_t kCounterCount = std::size(kCounters);
static_assert(kCounterCount == 4 && kCounters[0].oid == OID_GEN_XMIT_OK &&
                  kCounters[1].oid == OID_GEN_RCV_OK && kCounters[2].oid == OID_GEN_XMIT_ERROR &&
                  kCounters[3].oid == OID_GEN_RCV_ERROR,
              "the counters keep the order of their object ids");
// The counter's place in kCounters; -1 for an object id that is no counter.
constexpr int CounterIndex(DWORD oid) {
    for (std::size_t i = 0; i < kCounterCount; ++i)
        if (kCounters[i].oid == oid)
            return static_cast<int>(i);
    return -1;
}

// An Ethernet station address.
constexpr std::size_t kMacLength = 6;
// The bus type a PCI device's driver key records (the INTERFACE_TYPE PCIBus).
constexpr int kPciBusType = 5;

// The size in bytes of each diagnostic request's block, which both sides check.
struct DiagRequestBlock {
    DWORD code;
    DWORD size;
};
inline constexpr DiagRequestBlock kDiagRequestBlocks[] = {
    {IOCTL_DIAG_READ_MAC, 12},
    {IOCTL_DIAG_READ_PCI_CONFIG, 272},
    {IOCTL_DIAG_READ_REGISTER, 8},
    {IOCTL_DIAG_WRITE_REGISTER, 8},
    {IOCTL_DIAG_PHY, 16},
    {IOCTL_DIAG_REGISTER_SELF_TEST, 12},
    {IOCTL_DIAG_EEPROM_SELF_TEST, 12},
    {IOCTL_DIAG_CONTROL_857, 12},
    {IOCTL_DIAG_CONTROL_860, 8},
    {IOCTL_DIAG_NWAY, 12},
};
// 0 for a code the diagnostic driver does not answer.
constexpr DWORD DiagBlockSize(DWORD code) {
    for (const auto& block : kDiagRequestBlocks)
        if (block.code == code)
            return block.size;
    return 0;
}
// The PCI configuration request: a header of four words (bus, device, 0, bytes asked), then the
// function's configuration space.
constexpr DWORD kPciConfigHeaderSize = 16;
constexpr DWORD kPciConfigBlockSize = DiagBlockSize(IOCTL_DIAG_READ_PCI_CONFIG);

// An OID request's block: the object id and the data's length, then the data.
constexpr DWORD kOidHeaderSize = 8;
// The protocol driver's option blocks: a code alone, a code and a value, or a code and a station
// address (padded to whole words).
constexpr DWORD kOptionCodeSize = 4;
constexpr DWORD kOptionValueSize = 8;
constexpr DWORD kOptionAddressSize = 12;

} // namespace protocol
