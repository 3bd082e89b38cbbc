// The call records of the loaded sample game modules, read through the
// interfaces the modules register (they export nothing for tests). Holders
// of the test program's registry: each sees the record of the module loaded
// at the time, and "(no record)" while none is.
#pragma once

#include <string>

#include "tests/support/call_record.h"

class GameCallRecords {
public:
    std::string Client() const { return TextOf(client_); }
    std::string Server() const { return TextOf(server_); }

private:
    static std::string TextOf(IGameCallRecord* record) { return record ? record->Text() : "(no record)"; }

    IGameCallRecord* client_ = nullptr;
    IGameCallRecord* server_ = nullptr;
    CInterfaceHolderFor<IGameCallRecord> clientHolder_{kGameClientCallRecordName, kGameCallRecordVersion, &client_};
    CInterfaceHolderFor<IGameCallRecord> serverHolder_{kGameServerCallRecordName, kGameCallRecordVersion, &server_};
};
