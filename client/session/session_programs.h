// The console programs a session registers: "ResetConnStats" and
// "ShowConnStatsCustom <history size>", on the local server's net manager
// while a local server runs, else on the client's.
#pragma once

// Registers both; a program already there from an earlier session stays.
void cl_RegisterSessionPrograms();
