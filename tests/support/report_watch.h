// Watches the error reports of a call: how often the error hook ran (break-
// on-error is set and the hook's trap is counted instead of stopping the
// program) and which report lines printed, at a chosen "DebugLevel".
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/errors/error_settings.h"
#include "support/print_capture.h"

class ReportWatch {
public:
    explicit ReportWatch(std::int32_t debugLevel) : oldLevel_(cv::DebugLevel), oldBreak_(g_BreakOnError) {
        cv::DebugLevel = debugLevel;
        g_BreakOnError = 1;
        Traps() = 0;
        oldHandler_ = std::signal(SIGTRAP, &ReportWatch::OnTrap);
    }
    ~ReportWatch() {
        std::signal(SIGTRAP, oldHandler_);
        g_BreakOnError = oldBreak_;
        cv::DebugLevel = oldLevel_;
    }
    ReportWatch(const ReportWatch&) = delete;
    ReportWatch& operator=(const ReportWatch&) = delete;

    int Breaks() const { return Traps(); }
    // Every print so far, reports and others.
    const PrintCapture& Prints() const { return capture_; }
    // The "QV ERROR" lines printed so far.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const std::string& line : capture_.Lines()) {
            if (line.rfind("QV ERROR: ", 0) == 0) out.push_back(line);
        }
        return out;
    }

private:
    static volatile std::sig_atomic_t& Traps() {
        static volatile std::sig_atomic_t traps = 0;
        return traps;
    }
    static void OnTrap(int) { Traps() = Traps() + 1; }

    std::int32_t oldLevel_;
    std::uint32_t oldBreak_;
    void (*oldHandler_)(int) = nullptr;
    PrintCapture capture_;
};
