#include "client/manager/client_replication.h"

#include "client/manager/client_mgr.h"

namespace {

CClientMgr& ManagerOf(void* context) { return *static_cast<CClientMgr*>(context); }

void* Create(void* context, CClientShell* session, std::uint32_t id, std::uint32_t kind, CPacketReader& reader) {
    return ManagerOf(context).CreateReplicated(session, id, kind, reader);
}
bool Update(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    return ManagerOf(context).UpdateReplicated(session, id, reader);
}
bool Remove(void* context, CClientShell* session, std::uint32_t id, CPacketReader& reader) {
    return ManagerOf(context).RemoveReplicated(session, id, reader);
}

}  // namespace

ClientReplicationCallbacks cl_ReplicationCallbacks(CClientMgr& manager) {
    ClientReplicationCallbacks callbacks;
    callbacks.context = &manager;
    callbacks.create = &Create;
    callbacks.update = &Update;
    callbacks.remove = &Remove;
    return callbacks;
}

void* CClientMgr::CreateReplicated(CClientShell*, std::uint32_t, std::uint32_t, CPacketReader&) { return nullptr; }

bool CClientMgr::UpdateReplicated(CClientShell*, std::uint32_t, CPacketReader&) { return false; }

bool CClientMgr::RemoveReplicated(CClientShell*, std::uint32_t, CPacketReader&) { return true; }
