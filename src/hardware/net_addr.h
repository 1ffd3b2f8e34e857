// The stand-in of the outside library NetAddr.dll: the IPv4 address of the interface with a
// given station address.
#pragma once

#include "platform/win_types.h"

using BOOLEAN = unsigned char;

constexpr DWORD kIpInformationTextSize = 60;

// mac: 6 bytes; text: a caller buffer of 60 bytes that receives the dotted address. Non-zero
// when the interface has an address.
BOOLEAN GetIpInformation(const BYTE* mac, char* text);
