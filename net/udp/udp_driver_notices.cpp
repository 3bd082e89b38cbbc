// The repeats of disconnect notices. A disconnect sends the first notice at
// once; the other three leave 100 ms apart from the main thread's update,
// the listen thread, or a closing socket, so no caller sleeps per peer and
// a shutdown with many connections takes the 300 ms of one.
#include <algorithm>

#include "core/os/os_time.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_frame.h"

void CUDPDriver::QueueNoticeRepeats(const UdpAddress& to, std::uint32_t reason) {
    if (socket_ == kOsInvalidSocket || kUdpNoticeRepeats < 2) return;
    {
        CScopedLock lock(noticeLock_);
        notices_.push_back({socket_, to, udp_SealNotice(static_cast<std::uint8_t>(reason)), kUdpNoticeRepeats - 1,
                            os_GetTimeMS() + kUdpNoticePauseMs});
        noticeCount_.store(static_cast<std::uint32_t>(notices_.size()), std::memory_order_release);
    }
    // A listen thread in a long wait shortens it to the first repeat.
    os_SignalWake(wake_);
}

std::uint32_t CUDPDriver::SendDueNotices(std::uint32_t now) {
    if (noticeCount_.load(std::memory_order_acquire) == 0) return kNoNoticeDue;
    std::vector<PendingNotice> due;
    std::uint32_t next = kNoNoticeDue;
    {
        CScopedLock lock(noticeLock_);
        for (auto it = notices_.begin(); it != notices_.end();) {
            const std::int32_t wait = udp_Elapsed(it->due, now);
            if (wait > 0) {
                next = std::min(next, static_cast<std::uint32_t>(wait));
                ++it;
                continue;
            }
            due.push_back(*it);
            if (--it->left == 0) {
                it = notices_.erase(it);
                continue;
            }
            it->due = now + kUdpNoticePauseMs;
            next = std::min(next, kUdpNoticePauseMs);
            ++it;
        }
        noticeCount_.store(static_cast<std::uint32_t>(notices_.size()), std::memory_order_release);
    }
    for (const PendingNotice& notice : due) seams_.send(seams_.context, notice.socket, notice.datagram, notice.to);
    return next;
}

void CUDPDriver::FlushNotices() {
    // Time as the sleeps measure it: a clock that stands still (a test's)
    // must not keep the socket open for ever.
    std::uint32_t now = os_GetTimeMS();
    for (;;) {
        const std::uint32_t wait = SendDueNotices(now);
        if (wait == kNoNoticeDue) return;
        const std::uint32_t step = wait ? wait : 1;
        // Without a way to wait, the repeats go now rather than never.
        if (seams_.sleep) seams_.sleep(seams_.context, step);
        const std::uint32_t clock = os_GetTimeMS();
        now = udp_Elapsed(clock, now + step) > 0 ? clock : now + step;
    }
}

std::uint32_t CUDPDriver::GetPendingNoticeCount() { return noticeCount_.load(std::memory_order_acquire); }
