// The session's table of server messages. The handlers of the world's
// arrival and departure are the session's own; the others join the table
// with the messages they read.
#include "client/session/client_shell.h"
#include "net/messages/message_ids.h"

namespace {

QVResult OnUnloadWorld(CClientShell& session, CPacketReader& /*message*/) {
    session.SetOwnObjectId(0xFFFF);
    session.UnloadWorld();
    return QV_OK;
}

QVResult OnLoadWorld(CClientShell& session, CPacketReader& message) {
    session.SetOwnObjectId(0xFFFF);
    const QVResult loaded = session.DoLoadWorld(message);
    if (loaded != QV_OK) return loaded;
    session.SendWorldReady();
    return QV_OK;
}

}  // namespace

void cl_InitMessageHandlers(CClientShell& session) {
    for (std::uint32_t id = 0; id < kServerMessageIds; ++id) session.SetMessageHandler(static_cast<std::uint8_t>(id), nullptr);
    session.SetMessageHandler(STC_UNLOAD_WORLD, OnUnloadWorld);
    session.SetMessageHandler(STC_LOAD_WORLD, OnLoadWorld);
}
