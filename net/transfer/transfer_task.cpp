/*
 * Runs the two ends of one file's transfer. The receiving task asks for the part it lacks,
 * starting at the size of the file it already holds, and appends data messages until one is marked
 * last. The sending task seeks to that offset and sends at most one chunk per Think, sized by what
 * the connection can afford. While sending it replaces the client's bandwidth values, and it puts
 * them back when it finishes or is destroyed. Errors end in the failed state, which the owner has
 * to look for.
 */
#include "net/transfer/transfer_task.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/os/os_time.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/transfer_client.h"

namespace {

constexpr std::uint32_t kGuaranteed = 1;

}  // namespace

CFileTransferTask::CFileTransferTask(const char* fileName, std::uint32_t totalSize) : totalSize_(totalSize) {
    SafeStrcpy(fileName_, fileName ? fileName : "", sizeof(fileName_));
}

CFileReceiveTask::CFileReceiveTask(const std::uint8_t id[kArchiveIdSize], const char* destination,
                                   std::uint64_t expectedSize)
    : CFileTransferTask(destination, static_cast<std::uint32_t>(expectedSize)), expectedSize_(expectedSize) {
    std::memcpy(id_, id, kArchiveIdSize);
    if (!file_.Open(fileName_, true)) {
        Fail(kTaskErrorOpen);
        return;
    }
    std::uint64_t held = 0;
    // A held file longer than the announced size cannot be the start of this archive, so it is
    // opened again with the flag off instead of being resumed.
    if (file_.GetFile().GetFileSize64(&held) && held > expectedSize_ && !file_.Open(fileName_, false)) {
        Fail(kTaskErrorOpen);
    }
}

CFileReceiveTask::~CFileReceiveTask() { file_.Close(); }

void CFileReceiveTask::SendRequest(CNetMgr& netMgr, CNetConn* connection) {
    if (state_ == kTaskFailed) return;
    state_ = kTaskStarting;
    // With 1000 of 5000 bytes held, the request asks from 1000 and bytesDone_ grows by 1000. Send
    // it once per task, since a second call would add the offset again.
    std::uint64_t offset = 0;
    if (!file_.GetFile().GetFileSize64(&offset)) {
        Fail(kTaskErrorReadWrite);
        return;
    }
    CPacketWriter writer;
    WriteContentRequest(writer, id_, offset);
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr.Send(packet, connection, kGuaranteed);
    startTime_ = os_GetTimeMS();
    bytesDone_ += static_cast<std::uint32_t>(offset);
}

void CFileReceiveTask::OnData(CPacketReader& reader) {
    // The first data message moves the task from starting to running; data that comes after it is
    // done or has failed is ignored.
    if (state_ != kTaskStarting && state_ != kTaskRunning) return;
    state_ = kTaskRunning;
    if (!ReadContentData(reader, &chunk_)) {
        Fail(kTaskErrorReadWrite);
        return;
    }
    // Taken from the file, so bytes from an earlier session count too: 900 held plus a chunk of
    // 200 is refused for an expected 1000.
    std::uint64_t held = 0;
    file_.GetFile().GetFileSize64(&held);
    // The server announced the size; anything past it would only fill the disk.
    if (held + chunk_.length > expectedSize_ || !file_.Write(chunk_.bytes, chunk_.length)) {
        Fail(kTaskErrorReadWrite);
        return;
    }
    const std::uint32_t now = os_GetTimeMS();
    if (chunk_.last) {
        file_.Close();
        state_ = kTaskDone;
    }
    bytesDone_ += chunk_.length;
    AddSample(chunk_.length, now);
}

CFileSendTask::CFileSendTask(CNetMgr& netMgr, IContentTransferClient* client, const char* path, std::uint64_t size,
                             std::uint32_t rate)
    : CFileTransferTask(path, static_cast<std::uint32_t>(size)), netMgr_(netMgr), client_(client) {
    rate_ = rate;
}

CFileSendTask::~CFileSendTask() {
    // Covers a transfer cancelled midway. After a normal finish the rates are already back and
    // this does nothing.
    RestoreRates();
    file_.Close();
}

void CFileSendTask::Open(std::uint64_t offset) {
    // A resume offset past the end would underflow the bytes left.
    if (offset > totalSize_) offset = 0;
    if (!file_.Open(fileName_) || !file_.Seek(offset)) {
        file_.Close();
        Fail(kTaskErrorOpen);
        return;
    }
    bytesDone_ = static_cast<std::uint32_t>(offset);
    ApplyRate();
    startTime_ = lastChunkTime_ = os_GetTimeMS();
    state_ = kTaskRunning;
}

void CFileSendTask::Think() {
    if (state_ == kTaskRunning) SendChunk();
}

void CFileSendTask::SetRate(std::uint32_t bitsPerSecond) {
    rate_ = bitsPerSecond;
    ApplyRate();
}

void CFileSendTask::ApplyRate() {
    CNetConn* const connection = client_ ? client_->GetConnection() : nullptr;
    if (!connection) return;
    // Saved on the first call only; a later one would take the throttled values for the originals.
    if (!ratesStored_) {
        previousConnBandwidth_ = connection->GetBandwidth();
        previousClientBandwidth_ = client_->GetBandwidthValue();
        ratesStored_ = true;
    }
    connection->SetBandwidth(rate_);
    client_->SetBandwidthValue(rate_);
}

void CFileSendTask::RestoreRates() {
    if (!ratesStored_) return;
    ratesStored_ = false;
    CNetConn* const connection = client_ ? client_->GetConnection() : nullptr;
    if (connection) connection->SetBandwidth(previousConnBandwidth_);
    if (client_) client_->SetBandwidthValue(previousClientBandwidth_);
}

void CFileSendTask::SendChunk() {
    CNetConn* const connection = client_ ? client_->GetConnection() : nullptr;
    if (!connection) {
        Fail(kTaskErrorReadWrite);
        return;
    }
    const std::uint32_t now = os_GetTimeMS();
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFFB to 5
    // gives 10.
    const std::uint32_t elapsed = now - lastChunkTime_;
    // For 100 ms the argument is 0.3 seconds. An answer of 24000 bits is cut to 8000, which the
    // next line turns into 1000 bytes; a negative budget counts as zero there.
    const std::int32_t budget = connection->GetSendBudget(3.0f * static_cast<float>(elapsed) * 0.001f) / 3;
    const std::uint32_t affordable = budget > 0 ? static_cast<std::uint32_t>(static_cast<float>(budget) * 0.125f) : 0;
    if (affordable < kChunkMinBytes) {
        // The last-chunk time stays, so the budget grows until a chunk fits.
        AddSample(0, now);
        return;
    }
    const std::uint32_t remaining = totalSize_ - bytesDone_;
    // The minimum applies to what is affordable, not to the count, so a tail of 100 bytes still
    // goes out once 257 are affordable.
    std::uint32_t count = affordable < kChunkMaxBytes ? affordable : kChunkMaxBytes;
    if (count > remaining) count = remaining;
    // Nothing remains when the client already holds the whole file. The read is skipped and an
    // empty chunk marked last tells it so.
    if (count > 0 && !file_.Read(buffer_, count)) {
        file_.Close();
        Fail(kTaskErrorReadWrite);
        return;
    }
    const bool last = count == remaining;
    if (last) file_.Close();
    CPacketWriter writer;
    WriteContentData(writer, last, buffer_, count);
    CPacketReader packet;
    packet.FromWriter(writer);
    netMgr_.Send(packet, connection, kGuaranteed);
    bytesDone_ += count;
    lastChunkTime_ = now;
    AddSample(count, now);
    if (last) {
        // Done before the state changes, so the client's own values are back by the time the
        // manager removes the task and marks the bandwidths changed.
        RestoreRates();
        state_ = kTaskDone;
    }
}
