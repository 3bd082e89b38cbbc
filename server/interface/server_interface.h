// The engine side of the server interface the game module gets.
#pragma once

// Fills the table of the server interface's operations; run as the server
// starts. The operations the game reaches so far need nothing filled.
void sm_FillServerInterface();
