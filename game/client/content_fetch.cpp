#include "game/client/content_fetch.h"

#include <cstring>

#include "game/client/game_report.h"

namespace {

// File and run events: received, starting, all done, status.
constexpr std::uint32_t kNotifyMask = 4;

QV_HOLDER(IQVClientContentTransfer, g_contentTransfer, kClientContentTransferName, kContentTransferVersion);

}  // namespace

IQVClientContentTransfer* EngineContentTransfer() { return g_contentTransfer; }

bool ContentFetch::Start(IQVClientContentTransfer* transfer, GameReport* report, FailFunction fail) {
    if (!transfer) return false;
    transfer_ = transfer;
    report_ = report;
    fail_ = std::move(fail);
    ClientDownloadSettings settings{};
    std::strncpy(settings.downloadFolder, kDownloadFolder, sizeof(settings.downloadFolder) - 1);
    settings.downloadsAllowed = 1;
    // Only from the server joined: no web folder a server names is fetched.
    settings.httpSourcesAllowed = 0;
    settings.downloadLimit = kDownloadLimit;
    transfer_->SetDownloadFolder(&settings);
    transfer_->SetNotify(this, kNotifyMask);
    return true;
}

ContentFetch::~ContentFetch() {
    if (transfer_) transfer_->SetNotify(nullptr, 0);
}

void ContentFetch::Update() {
    if (transfer_) transfer_->Update();
}

void ContentFetch::OnFileReceived(const char* archiveName, std::uint32_t bytesDone, float) {
    if (report_ && archiveName) report_->AddNote("download", std::string(archiveName) + ' ' + std::to_string(bytesDone));
}

void ContentFetch::OnStatus(std::uint32_t code, const char16_t*) {
    // The server's text is not shown: it is the server's to word, and the
    // code says what failed.
    failed_ = true;
    if (fail_) fail_("the server's archives could not be fetched (status " + std::to_string(code) + ")");
}
