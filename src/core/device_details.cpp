/*
 * Turns an adapter's saved PCI configuration block into labelled text rows, reading each field at
 * its standard PCI offset.
 */
#include "core/device_details.h"

#include "driver_channels/hw_access.h"

#include <cstdio>

namespace core {

namespace {

// Joins size bytes, lowest first, skipping the block's own header before offset; bytes 34 12 give
// 0x1234. Size is at most 4, the width of a DWORD.
DWORD Read(const BYTE* config, size_t offset, size_t size) {
    DWORD value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<DWORD>(config[protocol::kPciConfigHeaderSize + offset + i]) << (8 * i);
    return value;
}

std::string Format(const char* format, DWORD value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::vector<DetailsRow> DeviceDetailsRows(const BYTE* config) {
    // One read holds two IDs: 0x12345678 shows 5678 as SubVendor and 1234 as SubSystem.
    const DWORD subsystem = Read(config, 0x2C, 4);
    const int interrupt = static_cast<int>(Read(config, 0x3C, 1));
    char interruptText[16];
    std::snprintf(interruptText, sizeof interruptText, "%d", interrupt);
    return {{"Vendor ID", Format("%04X", Read(config, 0x00, 2))},
            {"Device ID", Format("%04X", Read(config, 0x02, 2))},
            {"SubVendor ID", Format("%04X", subsystem & 0xFFFF)},
            {"SubSystem ID", Format("%04X", subsystem >> 16)},
            {"Revision ID", Format("%02X", Read(config, 0x08, 1))},
            {"IO Base Address", Format("%04X", Read(config, 0x10, 4) & ~3u)},
            {"Interrupt Number", interruptText}};
}

} // namespace core
