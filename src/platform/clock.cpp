/*
 * Supplies the platform's time from one of two sources, chosen by an atomic flag: a counter moved
 * by hand, or the steady clock multiplied by a scale from the environment. Sleep and GetTickCount
 * sit on top of it, so sleeping N milliseconds moves NowMs by about N on either source.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

namespace platform {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<std::uint64_t> g_virtualNow{1'000'000};

// A clock sped up further overflows its milliseconds; one slowed down further turns the drivers'
// 100 ms wait into hours.
constexpr double kSlowestScale = 0.1;
constexpr double kFastestScale = 100000.0;

// The scale PROBIX_TIME_SCALE asks for: 1 when unset, nothing when it is no number in range.
std::optional<double> RequestedScale() {
    const char* text = std::getenv("PROBIX_TIME_SCALE");
    if (!text || !*text)
        return 1.0;
    char* end = nullptr;
    errno = 0;
    const double scale = std::strtod(text, &end);
    // The end pointer must have reached the terminator, so "10x" is refused. isfinite catches
    // "nan", which would slip through both range comparisons.
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(scale) || scale < kSlowestScale ||
        scale > kFastestScale)
        return std::nullopt;
    return scale;
}

double ReadScale() {
    return RequestedScale().value_or(1.0);
}

} // namespace

std::string TimeScaleProblem() {
    if (RequestedScale())
        return {};
    return std::string("PROBIX_TIME_SCALE=") + std::getenv("PROBIX_TIME_SCALE") +
           ": not a positive number from 0.1 to 100000 (1 is real time, 10 ten times faster)";
}

double TimeScale() {
    // Read once, on first use: a scale that changed later would make NowMs jump.
    static const double scale = ReadScale();
    return scale;
}

std::uint64_t NowMs() {
    if (g_virtual.load())
        return g_virtualNow.load();
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration<double, std::milli>(elapsed).count() *
                                      TimeScale());
}

void UseVirtualClock() {
    g_virtual = true;
}
void UseRealClock() {
    g_virtual = false;
}
bool IsVirtualClock() {
    return g_virtual.load();
}
void AdvanceClock(std::uint64_t milliseconds) {
    g_virtualNow += milliseconds;
}

} // namespace platform

void Sleep(DWORD milliseconds) {
    if (platform::IsVirtualClock()) {
        platform::AdvanceClock(milliseconds);
        return;
    }
    // Divides where NowMs multiplies: at scale 10, Sleep(100) takes 10 real milliseconds and NowMs
    // still moves by 100.
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(milliseconds / platform::TimeScale()));
}

DWORD GetTickCount() {
    return static_cast<DWORD>(platform::NowMs());
}
