// SIGINT and SIGTERM close the engine like the window's Close: the main loop
// takes the request at its next message pump and shuts down in order. A
// further close signal a second or more after the first ends the process at
// once, for a shutdown that hangs; repeats within that second are the same
// request delivered twice.
#pragma once

void sys_InstallCloseSignals();
// True once for each request since the last call.
bool sys_TakeCloseSignal();
// True while a request waits to be taken; long start-up work asks this to
// stop early, leaving the request for the main loop.
bool sys_IsClosePending();
