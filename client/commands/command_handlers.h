// The handlers of the client commands, by topic (each gets the words after
// the command's name).
#pragma once

namespace client_commands {

// session_commands.cpp
void BlastServer(int argc, char** argv);
// The first word picks whose objects are listed: ClientEngine, ServerEngine or Game.
void ShowObjectMem(int argc, char** argv);
void Quit(int argc, char** argv);
// Passes its words on to the server, each in its own quotes.
void Serv(int argc, char** argv);
// Without a word the flag stays as it is; 0 turns the server's frame off and other numbers turn it
// on.
void UpdateServer(int argc, char** argv);

// console_commands.cpp
void Set(int argc, char** argv);
void ListCommands(int argc, char** argv);
void ErrorLog(int argc, char** argv);
void RestartConsole(int argc, char** argv);
void ConsoleHistory(int argc, char** argv);
void Exec(int argc, char** argv);
// Takes a preset name or four numbers in the order left, top, right, bottom; without words it
// prints the present place.
void MoveConsole(int argc, char** argv);
void Mem(int argc, char** argv);
void Graph(int argc, char** argv);
// A typeface name of several words needs no quotes, because the words are joined again.
void ConsoleFont(int argc, char** argv);
void ConsoleFontSize(int argc, char** argv);

// render_commands.cpp
void RestartRender(int argc, char** argv);
void RebindTextures(int argc, char** argv);

// report_commands.cpp
void ShowVersionInfo(int argc, char** argv);
void SoundShowPlayingNames(int argc, char** argv);
// An optional word names a file that takes the listing.
void ListResources(int argc, char** argv);
void LogModels(int argc, char** argv);
void PrintDuplicateAnimations(int argc, char** argv);
void LogModelKeystrings(int argc, char** argv);

// disabled_commands.cpp
void Perf(int argc, char** argv);
void PerfGraph(int argc, char** argv);
void UpdateAssetLists(int argc, char** argv);
void SetAssetList(int argc, char** argv);
void FlushAssetList(int argc, char** argv);
void OverrideShader(int argc, char** argv);
void ProfilerPause(int argc, char** argv);
void ProfilerResume(int argc, char** argv);
void DuplicateAssets(int argc, char** argv);

}  // namespace client_commands
