/*
 * Keeps the process's one diagnostics log: each call appends one or two stamped lines, or clears
 * them, and then calls Changed if a listener is set, so a view can mirror the lines as they
 * change.
 */
#include "search/Diagnostics.h"

#include <cstdio>
#include <ctime>

void TDiagnosticsLog::LogDiagnostic(const std::string& message, int32_t statusCode) {
    // Both lines of one call carry the same stamp, so they read as one event.
    const std::string stamp = DiagnosticTimeStamp();
    lines_.push_back(stamp + "\t" + message);
    if (statusCode != 0)
        lines_.push_back(stamp + "\t   Status Code = " + std::to_string(statusCode));
    if (Changed)
        Changed();
}

void TDiagnosticsLog::AppendStampedLine(const std::string& line) {
    // Added as it stands, with no new stamp.
    lines_.push_back(line);
    if (Changed)
        Changed();
}

void TDiagnosticsLog::ClearDiagnostics() {
    lines_.clear();
    if (Changed)
        Changed();
}

TDiagnosticsLog& Diagnostics() {
    static TDiagnosticsLog log;
    return log;
}

std::string DiagnosticTimeStamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    // Milliseconds are the nanoseconds cut down, not rounded: 42,900,000 ns prints as .042, so
    // 9:05:03 gives "09:05:03.042".
    std::snprintf(
        text, sizeof text, "%02hu:%02hu:%02hu.%03hu", static_cast<unsigned short>(local.tm_hour),
        static_cast<unsigned short>(local.tm_min), static_cast<unsigned short>(local.tm_sec),
        static_cast<unsigned short>(now.tv_nsec / 1000000));
    return text;
}
