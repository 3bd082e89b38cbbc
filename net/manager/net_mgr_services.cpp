// The net manager's pass-throughs to its drivers: services, sessions and
// addresses.
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"

QVResult CNetMgr::GetServiceList(NetService** list) {
    if (!list) return QV_INVALIDPARAMS;
    *list = nullptr;
    // All drivers extend the same list at its head, so with drivers A and B the records of B come
    // before those of A.
    for (std::uint32_t i = 0; i < drivers_.Count(); ++i) drivers_[i]->GetServiceList(list);
    return QV_OK;
}

// The records come from their class's engine-heap operator new.
QVResult CNetMgr::FreeServiceList(NetService* list) {
    while (list) {
        // The owner deletes the record at the end of each pass, so next has to be read inside the
        // loop body, before that happens. A null list is simply QV_OK.
        const QVOwned<NetService> service(list);
        list = service->next;
    }
    return QV_OK;
}

QVResult CNetMgr::SelectService(NetServiceIdentity* service) {
    // The handle is only compared: it may name a driver that is gone.
    CNetDriver* driver = nullptr;
    for (std::uint32_t i = 0; i < drivers_.Count() && !driver; ++i) {
        if (drivers_[i]->GetServiceIdentity() == service) driver = drivers_[i];
    }
    if (!driver) return QV_NOTINITIALIZED;
    // A driver that refuses gives QV_ERROR and leaves the earlier selection in force;
    // selectedDriver_ changes only on success.
    if (driver->SelectService(service) != QV_OK) return QV_ERROR;
    selectedDriver_ = driver;
    return QV_OK;
}

QVResult CNetMgr::GetSessionList(NetSession** list, const char* targets) {
    // Without a selected driver the caller's list pointer is left as it was, unlike in
    // GetServiceList, which empties it.
    if (!selectedDriver_) return QV_NOTINITIALIZED;
    return selectedDriver_->GetSessionList(list, targets);
}

// Walks the records itself and needs no selected driver, so a list can still be freed after its
// driver was removed.
QVResult CNetMgr::FreeSessionList(NetSession* list) {
    while (list) {
        const QVOwned<NetSession> session(list);
        list = session->next;
    }
    return QV_OK;
}

QVResult CNetMgr::GetSessionName(char16_t* buffer, std::uint32_t size) {
    if (!selectedDriver_) {
        if (buffer && size) buffer[0] = 0;
        return QV_NOTINITIALIZED;
    }
    return selectedDriver_->GetSessionName(buffer, size);
}

QVResult CNetMgr::CallDriverSlot14(std::uintptr_t value) {
    if (!selectedDriver_) return QV_NOTINITIALIZED;
    return selectedDriver_->ReservedSlot14(value);
}

QVResult CNetMgr::GetTcpIpAddress(char* buffer, std::uint32_t size, std::uint32_t* port) {
    // Only the text is emptied on this path; the port is not written.
    if (!selectedDriver_) {
        if (buffer && size) buffer[0] = 0;
        return QV_NOTINITIALIZED;
    }
    return selectedDriver_->GetLocalAddress(buffer, size, port) ? QV_OK : QV_ERROR;
}

QVResult CNetMgr::GetMaxConnections(std::uint32_t* count) {
    if (!selectedDriver_) return QV_NOTINITIALIZED;
    return selectedDriver_->GetMaxConnections(count);
}
