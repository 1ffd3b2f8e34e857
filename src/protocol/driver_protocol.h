// The two drivers' protocols: the I/O control codes of the diagnostic driver (device type
// 0x8303) and of the protocol driver (device type 0x8000), and the NDIS object ids the protocol
// driver answers. The channels, the drivers and the tests share this one header.
#pragma once

#include "platform/win_types.h"

// Chkdrv20, on the device "\\.\Chkdrv20".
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
