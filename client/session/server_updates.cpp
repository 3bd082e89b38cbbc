#include "client/session/server_updates.h"

#include "client/client_settings.h"
#include "client/manager/client_mgr.h"
#include "client/objects/record_bits.h"
#include "client/objects/sound_record.h"
#include "client/objects/update_readers.h"
#include "client/session/client_shell.h"
#include "net/packets/packet_reader.h"
#include "net/replication/client_id_table.h"
#include "objects/base/qv_object.h"

namespace {

constexpr std::uint32_t kTimeMark = 0xFFFF;
constexpr std::uint32_t kTimeWordsBits = 64;
constexpr double kSecondsPerMs = 0.001;

// The one-shot sounds after the lists, each behind a 1 bit; the message
// may end before the list, which then reads as empty.
void PlayOneShotSounds(CClientShell& session, CPacketReader& message) {
    RecordBits bits(message);
    const SoundRecordRead how = cl_SoundRecordRead(&session, true);
    while (message.GetBitsLeft() > 0 && bits.Flag()) {
        PlaySoundInfo info;
        // A record cut by the message's end starts nothing.
        if (!cl_ReadSoundRecord(bits, how, &info)) return;
        if (g_pClientMgr) g_pClientMgr->PlaySound(&info, info.fileName, info.alternateFileName, 0.0f);
    }
}

}  // namespace

QVResult CClientShell::ReadTimeHeader(CPacketReader& reader, double* sendTime) {
    const double gameTime = static_cast<double>(reader.ReadBits(32)) * kSecondsPerMs;
    const double sent = static_cast<double>(reader.ReadBits(32)) * kSecondsPerMs;
    if (gameTime > serverGameTime_) serverGameTime_ = gameTime;
    if (sent > lastUpdateTime_) lastUpdateTime_ = sent;
    // A rate of 0 or less names no interval: the one there stays.
    if (cv::UpdateRate > 0) updateInterval_ = 1.0f / static_cast<float>(cv::UpdateRate);
    if (sendTime) *sendTime = sent;
    return QV_OK;
}

QVResult cl_OnUpdate(CClientShell& session, CPacketReader& message) {
    if (message.GetBitsLeft() < 16) return QV_OK;
    if (message.ReadBits(16) == kTimeMark) {
        if (message.GetBitsLeft() < kTimeWordsBits) return QV_OK;
        double sendTime = 0.0;
        session.ReadTimeHeader(message, &sendTime);
    }
    if (!g_pClientMgr || !g_pClientMgr->GetReplicationIds().ReadLists(&session, message)) return 1;
    PlayOneShotSounds(session, message);
    return QV_OK;
}

QVResult cl_OnUnguaranteedUpdate(CClientShell& session, CPacketReader& message) {
    double sendTime = 0.0;
    while (message.GetBitsLeft() >= 16) {
        const std::uint32_t id = message.ReadBits(16);
        if (id == kTimeMark) {
            if (message.GetBitsLeft() < kTimeWordsBits) break;
            session.ReadTimeHeader(message, &sendTime);
            continue;
        }
        if (!g_pClientMgr ||
            !cl_ReadUnguaranteedObject(*g_pClientMgr, &session, static_cast<std::uint16_t>(id), message, sendTime)) {
            break;
        }
    }
    // Without a header in the message this lowers it to 0, as servers expect.
    session.SetLastUpdateTime(sendTime);
    return QV_OK;
}
