// Finding sessions, pings, datagrams outside any connection, and the local
// address.
#include <cstring>

#include "core/base/strings.h"
#include "core/console/tokenizer.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_ports.h"

namespace {

// The gap between two rounds of queries to the targets that still have sends left.
constexpr std::uint32_t kQueryRoundMs = 1000;
// A named target is asked in up to four rounds, so one lost datagram doesn't hide it. A broadcast
// goes out once.
constexpr std::uint32_t kNamedTargetSends = 4;
constexpr std::uint32_t kMaxInterfaces = 16;
constexpr std::uint8_t kBroadcast[4] = {255, 255, 255, 255};

}  // namespace

// Replaces any running query, opens a socket of its own apart from socket_, turns the words of
// targets into entries of queryResults_ and sends the first round. Null or empty targets still
// succeed, with nobody to ask. UpdateQuery must then be called repeatedly to send later rounds and
// collect answers.
QVResult CUDPDriver::StartQuery(const char* targets) {
    EndQuery();
    RefreshSettings();
    OsSocket socket = kOsInvalidSocket;
    if (OpenClientSocket(&socket, &queryAddress_, "CUDPDriver::StartQuery",
                         "UDP: StartQuery: bind to port %d failed.  Trying next port.") != QV_OK) {
        if (Debug(0)) sys_DebugPrint("UDP: Error: StartQuery bind to port 0 failed!");
        return QV_ERROR;
    }
    querySocket_ = socket;

    CCommandTokenizer words(targets ? targets : "");
    while (words.Next()) {
        for (int i = 0; i < words.GetArgCount(); ++i) {
            const char* word = words.GetArg(i);
            UdpQueryResult target;
            // "*" broadcasts to the default port and "*:5000" to port 5000, while "*5000" is
            // skipped. A word that can't be parsed is passed over without failing the whole query.
            if (word[0] == '*') {
                target.address.port = kUdpDefaultPort;
                if (word[1] == ':' && !udp_ParsePort(word + 2, &target.address.port)) continue;
                if (word[1] && word[1] != ':') continue;
                std::memcpy(target.address.bytes, kBroadcast, 4);
                // Answers to a broadcast come from the hosts' own addresses, so this entry gets no
                // numbered tokens or send times.
                target.tokenCounter = UdpQueryResult::kBroadcastToken;
                target.sendsLeft = 1;
            } else {
                if (!udp_BuildSockaddrFromString(word, &target.address)) continue;
                target.sendsLeft = kNamedTargetSends;
            }
            queryResults_.push_back(std::move(target));
        }
    }
    // Sockets refuse to send to the broadcast address until this option is set, so it must come
    // before the first round.
    os_SetBroadcast(querySocket_, true);
    // Backdating by two rounds makes 2000 ms appear to have passed, so the UpdateQuery below sends
    // at once.
    lastQueryRound_ = os_GetTimeMS() - 2 * kQueryRoundMs;
    UpdateQuery();
    return QV_OK;
}

QVResult CUDPDriver::UpdateQuery() {
    if (querySocket_ == kOsInvalidSocket) return sys_ReportError(kReportFailure, QV_NOTINITIALIZED, "UpdateQuery", " ");
    const std::uint32_t now = os_GetTimeMS();
    if (now - lastQueryRound_ >= kQueryRoundMs) {
        // The GUID is copied so that guidLock_ isn't held during the sends.
        std::uint8_t guid[16];
        {
            CScopedLock lock(guidLock_);
            std::memcpy(guid, guid_, sizeof(guid));
        }
        for (UdpQueryResult& target : queryResults_) {
            if (!target.sendsLeft) continue;
            --target.sendsLeft;
            std::uint32_t token = UdpQueryResult::kBroadcastToken;
            if (target.tokenCounter != UdpQueryResult::kBroadcastToken) {
                // Each send gets the next slot, wrapping to 0 after kTokens sends, so an answer is
                // timed against the very query it replies to and not a later one.
                token = target.tokenCounter % UdpQueryResult::kTokens;
                target.sendTimes[token] = now;
                target.sendTimeKept[token] = true;
                ++target.tokenCounter;
                // The counter must never land on the broadcast mark.
                if (target.tokenCounter == UdpQueryResult::kBroadcastToken) target.tokenCounter = 0;
            }
            CPacketWriter writer;
            udp_WriteQuery(writer, guid, static_cast<std::uint8_t>(token));
            CPacketReader query;
            query.FromWriter(writer);
            seams_.send(seams_.context, querySocket_, query, target.address);
        }
        // Set even when no target had sends left, because GetSessionList works out its sleep from
        // this time.
        lastQueryRound_ = now;
    }
    ReadQueryAnswers();
    return QV_OK;
}

// The number of reads per call is capped, so a flood of datagrams can't hold the caller here.
// Discarded datagrams count towards the cap too.
void CUDPDriver::ReadQueryAnswers() {
    for (std::uint32_t reads = 0; reads < kUdpQueryReadsPerUpdate; ++reads) {
        CPacketReader datagram;
        UdpAddress from;
        std::uint32_t length = 0;
        int error = 0;
        const UdpReceiveStatus status =
            udp_Receive(querySocket_, &datagram, &from, &length, &error, debug_.load(std::memory_order_relaxed));
        if (status == UdpReceiveStatus::kEmpty) {
            if (Debug(0)) sys_DebugPrint("UDP: Zero-length UDP packet discarded in UpdateQuery");
            continue;
        }
        if (status == UdpReceiveStatus::kOversized || status == UdpReceiveStatus::kReset) continue;
        // Anything else means the socket has nothing more to give or has failed, and this pass
        // ends.
        if (status != UdpReceiveStatus::kDatagram) return;
        UdpUnconnected answer;
        // Only a well-formed query answer with its match mark set counts. A host that reported a
        // GUID mismatch is left out.
        if (udp_ReadUnconnected(datagram, &answer) != UdpParse::kOk || answer.type != UDP_QUERY_RESPONSE ||
            !answer.match) {
            continue;
        }
        UdpQueryResult* result = nullptr;
        for (UdpQueryResult& target : queryResults_) {
            // The search runs to the end, so if an address was named twice the last entry takes
            // the answer and the other is never listed.
            if (target.address == from) result = &target;
        }
        if (!result) {
            // Unknown responders may add entries only up to this limit; targets already in the
            // list can still be answered.
            if (queryResults_.size() >= kUdpMaxQueryResults) continue;
            // A host that answered a broadcast.
            queryResults_.emplace_back();
            // Fetched after the entry is added, since growing the container may move the existing
            // ones.
            result = &queryResults_.back();
            result->address = from;
            result->tokenCounter = UdpQueryResult::kBroadcastToken;
        }
        result->answered = true;
        result->sessionName = answer.name;
        const std::uint32_t token = answer.token;
        // The token comes from the datagram, so it is checked before it indexes the array, and the
        // slot must have been used for a send. Sent at 5000 and read at 5125 gives 0.125 seconds.
        // The time runs to this read, so slow polling makes the ping look longer.
        if (token < UdpQueryResult::kTokens && result->sendTimeKept[token]) {
            result->pingSeconds = static_cast<float>(os_GetTimeMS() - result->sendTimes[token]) * 0.001f;
        }
        result->sessionFlag = answer.flag;
        result->sessionValue = answer.value;
        // An answered target isn't asked again in later rounds.
        result->sendsLeft = 0;
    }
}

// Each answered entry is put at the head of *list, so *list must be null or a valid list on entry,
// and the order comes out reversed. If an allocation fails, the records linked so far stay in the
// list for the caller to free.
QVResult CUDPDriver::GetQueryResults(NetSession** list) {
    if (!list) return QV_ERROR;
    for (const UdpQueryResult& result : queryResults_) {
        if (!result.answered) continue;
        QVOwned<NetSession> session = qv_MakeOwned<NetSession>();
        if (!session) return QV_ERROR;
        session->pingMs = static_cast<std::int32_t>(result.pingSeconds * 1000.0f);
        char text[kUdpAddressTextSize];
        udp_FormatIp(result.address, text, sizeof(text));
        for (std::size_t i = 0; text[i]; ++i) session->address[i] = static_cast<char16_t>(text[i]);
        session->port = result.address.port;
        // The name is cut to leave one unit for the terminator. The count is in char16_t units, so
        // the copy multiplies it to get bytes.
        const std::size_t units = result.sessionName.size() < kUdpSessionNameUnits - 1 ? result.sessionName.size()
                                                                                       : kUdpSessionNameUnits - 1;
        std::memcpy(session->name, result.sessionName.data(), units * sizeof(char16_t));
        session->name[units] = 0;
        session->flag = result.sessionFlag;
        session->value = result.sessionValue;
        session->driver = this;
        udp_AddressToSockaddr(result.address, session->hostAddress);
        session->next = *list;
        // The game frees the records through their virtual destructor.
        *list = session.release();
    }
    return QV_OK;
}

// Harmless when no query is open. It also discards the results, so GetQueryResults has to run
// first.
QVResult CUDPDriver::EndQuery() {
    if (querySocket_ != kOsInvalidSocket) os_CloseSocket(querySocket_);
    querySocket_ = kOsInvalidSocket;
    queryResults_.clear();
    return QV_OK;
}

// Blocks the caller for the whole of kUdpQuerySessionsMs, even if every target answers early,
// because a broadcast can bring in more hosts at any moment.
QVResult CUDPDriver::GetSessionList(NetSession** list, const char* targets) {
    QVResult result = StartQuery(targets);
    if (result != QV_OK) return result;
    const std::uint32_t start = os_GetTimeMS();
    for (;;) {
        const std::uint32_t elapsed = os_GetTimeMS() - start;
        if (elapsed >= kUdpQuerySessionsMs) break;
        const QVResult updated = UpdateQuery();
        if (updated != QV_OK && result == QV_OK) result = updated;
        // Sleep in the wait until an answer or the next round is due.
        const std::uint32_t sinceRound = os_GetTimeMS() - lastQueryRound_;
        // If the last round was 300 ms ago, 700 ms remain until the next; with only 200 ms of the
        // search left, the wait is cut to 200. An overdue round waits just 1 ms.
        std::uint32_t wait = sinceRound < kQueryRoundMs ? kQueryRoundMs - sinceRound : 1;
        const std::uint32_t left = kUdpQuerySessionsMs - elapsed;
        if (wait > left) wait = left;
        seams_.wait(seams_.context, querySocket_, wait ? wait : 1);
    }
    const QVResult listed = GetQueryResults(list);
    EndQuery();
    // The first failure is what gets reported, but the answers gathered before it are still in the
    // list.
    return result != QV_OK ? result : listed;
}

// Returns as soon as the request is sent. The answer reaches the listen thread on socket_, where
// HandleUnconnected updates the entry in pings_, and the caller polls it with GetPingStatus.
QVResult CUDPDriver::Ping(const char* host, std::uint32_t port, std::uint32_t* pingId) {
    // Only when there is none: hosts and joined clients keep theirs.
    const QVResult opened = EnsureSocket();
    if (opened != QV_OK) return opened;
    UdpAddress address;
    // The range is checked before the port is narrowed to 16 bits, where 65536 would turn into 0.
    if (port == 0 || port > 65535 || !udp_ResolveHost(host, address.bytes)) return QV_ERROR;
    address.port = static_cast<std::uint16_t>(port);
    const std::uint32_t id = nextPingId_;
    CPacketWriter writer;
    udp_WritePing(writer, UDP_PING_REQUEST, id);
    CPacketReader request;
    request.FromWriter(writer);
    {
        // In the table before it leaves, so a quick answer finds it.
        CScopedLock lock(pingLock_);
        pings_[id] = {id, os_GetTimeMS(), kUdpPingWaiting};
    }
    if (!seams_.send(seams_.context, socket_, request, address)) {
        CScopedLock lock(pingLock_);
        pings_.erase(id);
        return QV_ERROR;
    }
    if (pingId) *pingId = id;
    // The id advances only after a successful send. A failed ping has removed its entry, so the
    // next one can reuse the number.
    ++nextPingId_;
    return QV_OK;
}

// The meaning of time follows the state: the send time while waiting, the round trip once
// answered, the limit once timed out.
QVResult CUDPDriver::GetPingStatus(std::uint32_t pingId, std::uint32_t* state, std::uint32_t* time) {
    CScopedLock lock(pingLock_);
    const auto found = pings_.find(pingId);
    if (found == pings_.end()) return QV_NOTFOUND;
    PingEntry& entry = found->second;
    // No timer expires pings; it happens only when someone asks. After that, a late response no
    // longer finds a waiting entry and is ignored.
    if (entry.state == kUdpPingWaiting && os_GetTimeMS() - entry.time > kUdpPingLimitMs) {
        entry.state = kUdpPingTimedOut;
        entry.time = kUdpPingLimitMs;
    }
    if (state) *state = entry.state;
    if (time) *time = entry.time;
    return QV_OK;
}

// Answered and timed-out entries stay in the table until they are removed here.
QVResult CUDPDriver::RemovePing(std::uint32_t pingId) {
    CScopedLock lock(pingLock_);
    return pings_.erase(pingId) ? QV_OK : QV_NOTFOUND;
}

// Unlike Ping, this doesn't open a socket when there is none.
QVResult CUDPDriver::SendTo(const CPacketReader& packet, const char* host, std::uint32_t port) {
    if (socket_ == kOsInvalidSocket) return QV_NOTINITIALIZED;
    UdpAddress address;
    if (port == 0 || port > 65535 || !udp_ResolveHost(host, address.bytes)) return QV_ERROR;
    address.port = static_cast<std::uint16_t>(port);
    return seams_.send(seams_.context, socket_, packet, address) ? QV_OK : QV_ERROR;
}

bool CUDPDriver::GetLocalAddress(char* buffer, std::uint32_t size, std::uint32_t* port) {
    {
        CScopedLock lock(hostLock_);
        // The port is filled in even when the call goes on to return false, so a caller can pass a
        // null buffer just to get it. 0xFFFF means not hosting.
        if (port) *port = hosting_ ? boundAddress_.port : 0xFFFF;
    }
    if (!buffer || !size) return false;
    // A configured address takes precedence, and the interfaces are then not looked at.
    const char* configured = udp_ReadConfiguredIp();
    if (configured && *configured) {
        SafeStrcpy(buffer, configured, size);
        return true;
    }
    OsIPv4Address interfaces[kMaxInterfaces];
    const int count = os_ListIPv4Interfaces(interfaces, static_cast<int>(kMaxInterfaces));
    if (count < 0) return false;
    if (count == 0) {
        sys_DebugPrint("No IP devices found!");
        return false;
    }
    // The count is limited to the array size before the loop reads it: a count of 20 would print
    // only 16 addresses.
    const int listed = count < static_cast<int>(kMaxInterfaces) ? count : static_cast<int>(kMaxInterfaces);
    if (Debug(2)) {
        sys_DebugPrint("UDP: ---- %d IP device%s ----", count, count > 1 ? "s" : "");
        for (int i = 0; i < listed; ++i) {
            char text[kUdpAddressTextSize];
            udp_FormatIp(interfaces[i], text, sizeof(text));
            sys_DebugPrint("UDP: %s", text);
        }
    }
    // With several interfaces, the first one listed is reported.
    udp_FormatIp(interfaces[0], buffer, size);
    if (Debug(2)) {
        UdpAddress reported = interfaces[0];
        reported.port = boundAddress_.port;
        char text[kUdpAddressTextSize];
        udp_FormatAddress(reported, text, sizeof(text));
        sys_DebugPrint("UDP: SetupLocalSockaddr: %s", text);
    }
    return true;
}
