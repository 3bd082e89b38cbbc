// Holds the resource loader still while a world loads: what it has finished
// is finalised first, and it runs again on every way out of the scope.
#pragma once

#include "files/resources/resource_mgr.h"

class CLoaderPause {
public:
    CLoaderPause() {
        GetResourceMgr().FinalizeLoads();
        GetResourceMgr().PauseLoader(true);
    }
    ~CLoaderPause() { GetResourceMgr().PauseLoader(false); }
    CLoaderPause(const CLoaderPause&) = delete;
    CLoaderPause& operator=(const CLoaderPause&) = delete;
};
