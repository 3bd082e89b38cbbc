// The client's half of fetching a server's archives: it lets the engine
// download what the joined server runs on and this client lacks, straight
// from that server, into a download folder of its own, and says in the
// report what came and what went wrong.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "qv_content_transfer.h"

class GameReport;

// Where downloaded archives go, under the working folder; each lands in the
// folder named by its archive id.
inline constexpr const char* kDownloadFolder = "Downloads\\";
// The most one server may ask a client to download.
inline constexpr std::uint32_t kDownloadLimit = 256u * 1024u * 1024u;

class ContentFetch final : public IClientContentTransferNotify {
public:
    using FailFunction = std::function<void(const std::string&)>;

    // False when the engine offers no content transfer.
    bool Start(IQVClientContentTransfer* transfer, GameReport* report, FailFunction fail);
    ~ContentFetch();
    // Once a frame: moves the running download on.
    void Update();
    // True once after a failure: the session is to be left, outside the
    // engine's own calls.
    bool TakeFailure() { return std::exchange(failed_, false); }

    void OnProgress(const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileReceived(const char* archiveName, std::uint32_t bytesDone, float bytesPerSecond) override;
    void OnStarting(std::uint64_t, std::uint32_t) override {}
    void OnAllDone() override {}
    void OnStatus(std::uint32_t code, const char16_t* text) override;

private:
    IQVClientContentTransfer* transfer_ = nullptr;
    GameReport* report_ = nullptr;
    FailFunction fail_;
    bool failed_ = false;
};

// The engine's content transfer, once the module is joined to it.
IQVClientContentTransfer* EngineContentTransfer();
