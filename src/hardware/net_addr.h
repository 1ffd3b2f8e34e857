// The stand-in of the outside library NetAddr.dll: the IPv4 address of the interface with a
// given station address.
#pragma once

#include "platform/win_types.h"

#include <memory>
#include <optional>
#include <string>

using BOOLEAN = unsigned char;

constexpr DWORD kIpInformationTextSize = 60;

namespace hardware {
class HardwareSource;
// The source the stand-in answers from, given as a program starts (nullptr: no answers).
void SetNetAddrSource(std::shared_ptr<HardwareSource> source);
} // namespace hardware

// mac: 6 bytes; text: a caller buffer of 60 bytes that receives the dotted address. Non-zero
// when the interface has an address.
BOOLEAN GetIpInformation(const BYTE* mac, char* text);

// The same for an interface named by the source itself ("eth0"), which a station address may not
// single out.
BOOLEAN GetInterfaceIpInformation(const std::string& interface, char* text);
