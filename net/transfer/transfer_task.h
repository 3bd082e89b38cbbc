// The tasks that move one file: the base with its state and rate window, a
// receiver that appends server chunks to a download file, and a sender that
// streams a file to one client within the connection's budget.
#pragma once

#include <cstdint>

#include "core/os/os_path.h"
#include "core/os/win32_file.h"
#include "files/archive/archive_format.h"
#include "net/manager/conn_stats.h"
#include "net/transfer/transfer_messages.h"

class CNetConn;
class CNetMgr;
class CPacketReader;
class IContentTransferClient;

enum TransferTaskState : std::int32_t {
    kTaskIdle = 0,
    kTaskStarting = 1,
    kTaskRunning = 2,
    kTaskDone = 3,
    kTaskFailed = 4,
};

enum TransferTaskError : std::int32_t {
    kTaskErrorNone = 0,
    kTaskErrorOpen = 1,
    kTaskErrorReadWrite = 2,
    kTaskErrorHttp = 3,
};

inline constexpr std::uint32_t kTransferRateSamples = 150;

class CFileTransferTask {
public:
    CFileTransferTask(const char* fileName, std::uint32_t totalSize);
    virtual ~CFileTransferTask() = default;
    CFileTransferTask(const CFileTransferTask&) = delete;
    CFileTransferTask& operator=(const CFileTransferTask&) = delete;

    // Once per manager update.
    virtual void Think() {}
    // The rate the server shares out to this transfer (bits per second).
    virtual void SetRate(std::uint32_t bitsPerSecond) { rate_ = bitsPerSecond; }

    // Bytes per second over the window.
    float GetRate() const { return rateWindow_.GetRate(); }
    void UpdateRateWindow(std::uint32_t now) { rateWindow_.UpdateSpan(now); }

    TransferTaskState GetState() const { return state_; }
    TransferTaskError GetError() const { return error_; }
    const char* GetFileName() const { return fileName_; }
    // The transfer total is 32-bit: transfers stay under 4 GiB.
    std::uint32_t GetTotalSize() const { return totalSize_; }
    std::uint32_t GetBytesDone() const { return bytesDone_; }
    std::uint32_t GetStartTime() const { return startTime_; }
    std::uint32_t GetRateValue() const { return rate_; }
    const CConnStatWindow& GetRateWindow() const { return rateWindow_; }

protected:
    void Fail(TransferTaskError error) {
        state_ = kTaskFailed;
        error_ = error;
    }
    void AddSample(std::uint32_t bytes, std::uint32_t now) { rateWindow_.AddSample(static_cast<float>(bytes), now); }

    TransferTaskState state_ = kTaskIdle;
    TransferTaskError error_ = kTaskErrorNone;
    char fileName_[kOsMaxPath] = {};
    std::uint32_t totalSize_ = 0;
    std::uint32_t startTime_ = 0;
    std::uint32_t bytesDone_ = 0;
    std::uint32_t rate_ = 0;

private:
    CConnStatWindow rateWindow_{kTransferRateSamples};
};

// Client side: appends the server's chunks to the destination, so a second
// request resumes where the file ends.
class CFileReceiveTask final : public CFileTransferTask {
public:
    // Opens the destination for appending (state 4, error 1 when it cannot
    // be). A file already longer than the expected size cannot be the start
    // of this transfer and is started anew.
    CFileReceiveTask(const std::uint8_t id[kArchiveIdSize], const char* destination, std::uint64_t expectedSize);
    ~CFileReceiveTask() override;

    // State 1 and a request (CTS_CONTENT_TRANSFER) for the archive from the
    // file's current size, which counts as done. Nothing is sent by a task
    // that failed.
    void SendRequest(CNetMgr& netMgr, CNetConn* connection);
    // One data chunk; ignored unless starting or running. A malformed chunk,
    // or one that would carry the file past the expected size, fails the
    // task (error 2).
    void OnData(CPacketReader& reader);

private:
    std::uint8_t id_[kArchiveIdSize] = {};
    std::uint64_t expectedSize_ = 0;
    CWin32WriteFile file_;
    ContentDataMessage chunk_;
};

// Server side: one per client, paced by the client connection's budget.
class CFileSendTask final : public CFileTransferTask {
public:
    // Chunks go as STC_CONTENT_TRANSFER.
    CFileSendTask(CNetMgr& netMgr, IContentTransferClient* client, const char* path, std::uint64_t size,
                  std::uint32_t rate);
    // Puts the bandwidth values back when the transfer did not finish.
    ~CFileSendTask() override;

    // Opens the file at the offset (an offset past the end starts at 0) and
    // runs: state 2, or state 4 (error 1) when it cannot be opened.
    void Open(std::uint64_t offset);
    void Think() override;
    void SetRate(std::uint32_t bitsPerSecond) override;

    IContentTransferClient* GetClient() const { return client_; }
    std::uint32_t GetLastChunkTime() const { return lastChunkTime_; }

private:
    void SendChunk();
    // Keeps the values from before the first change, so that they are what
    // the end of the transfer puts back.
    void ApplyRate();
    void RestoreRates();

    CNetMgr& netMgr_;
    IContentTransferClient* client_;
    CWin32ReadFile file_;
    bool ratesStored_ = false;
    std::uint32_t previousConnBandwidth_ = 0;
    std::uint32_t previousClientBandwidth_ = 0;
    std::uint32_t lastChunkTime_ = 0;
    std::uint8_t buffer_[kChunkMaxBytes];
};
