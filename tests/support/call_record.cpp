/*
 * Builds a bounded log under one lock: a call is formatted on the caller's stack first, then goes
 * to the kept head until that is full and afterwards to a rolling tail, and Text joins the two
 * around the count of lines dropped between them.
 */
#include "tests/support/call_record.h"

#include <cstdarg>
#include <cstdio>

void CCallRecord::Add(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AddV(format, arguments);
    va_end(arguments);
}

void CCallRecord::AddV(const char* format, va_list arguments) {
    char line[256];
    std::vsnprintf(line, sizeof(line), format, arguments);
    std::lock_guard<std::mutex> guard(lock_);
    if (keptLines_ < kMaxLines) {
        kept_ += line;
        kept_ += '\n';
        ++keptLines_;
        return;
    }
    tail_.emplace_back(line);
    // After 400 calls, 256 lines are in kept_, 64 in tail_ and 80 in dropped_.
    if (tail_.size() > kTailLines) {
        tail_.pop_front();
        ++dropped_;
    }
}

const char* CCallRecord::Text() {
    std::lock_guard<std::mutex> guard(lock_);
    text_ = kept_;
    if (dropped_ > 0) {
        char line[48];
        std::snprintf(line, sizeof(line), "(%u more calls)\n", dropped_);
        text_ += line;
    }
    for (const std::string& line : tail_) {
        text_ += line;
        text_ += '\n';
    }
    return text_.c_str();
}

std::uint32_t CCallRecord::Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return keptLines_ + dropped_ + static_cast<std::uint32_t>(tail_.size());
}
