// The captions the General and Driver pages show beside their values; probix show prints the
// same values under the same captions.
#pragma once

namespace core::captions {

constexpr const char* kMacAddress = "MAC Address:";
constexpr const char* kIpAddress = "IP Address:";
constexpr const char* kLinkStatus = "Link Status:";
constexpr const char* kSpeed = "Speed:";

constexpr const char* kDriverDescription = "Driver Descripton:";
constexpr const char* kDriverVersion = "Driver Version:";
constexpr const char* kDriverDate = "Driver Date:";
constexpr const char* kProvider = "Provider:";
constexpr const char* kInfFile = "INF File:";
constexpr const char* kBinaryFile = "Binary File:";

} // namespace core::captions
