// The interfaces the server reaches through the interface registry, each
// held once: null while nothing implements them (the shell before the
// server module is loaded).
#pragma once

class IQVServerContentTransfer;
class IQVTimer;
class IServerConsoleState;
class IServerFileMgr;
class IServerShell;
class IWorldServerBSP;
class IWorldSharedBSP;

IServerShell* sm_GetServerShell();
IWorldServerBSP* sm_GetServerWorld();
IWorldSharedBSP* sm_GetSharedWorld();
IServerFileMgr* sm_GetServerFileMgr();
IServerConsoleState* sm_GetServerConsole();
// "IQVServerContentTransfer.Default": content transfer, which takes the
// clients' CTS_CONTENT_TRANSFER messages.
IQVServerContentTransfer* sm_GetServerContentTransfer();
// "IQVTimer.Server": the timers of the bound server side.
IQVTimer* sm_GetServerTimerInterface();
