// Commands that report on the client, its sounds, resources and models.
#include "client/commands/client_commands.h"
#include "client/commands/command_handlers.h"
#include "core/errors/error_report.h"
#include "files/resources/resource_mgr.h"
#include "objects/models/model_db.h"

namespace client_commands {

// Works on a local record that the client interface fills through the hook, then prints it as a
// single line.
void ShowVersionInfo(int, char**) {
    const ClientCommandHooks& hooks = GetClientCommandHooks();
    if (!hooks.getVersionInfo) return;
    ClientVersionInfo record{};
    // Set before the call, on a record that is otherwise zero, so the callee can see how much room
    // it was given.
    record.size = sizeof(record);
    if (hooks.getVersionInfo(&record) != QV_OK) {
        sys_DebugPrint("Error attempting to show version info.");
        return;
    }
    // Ends the text whatever the call wrote there, because the print below reads it up to a
    // terminator.
    record.text[sizeof(record.text) - 1] = 0;
    // The labels, the language and the platform are fixed words; only the numbers and the text
    // come from the record. Major 1, minor 2 and build 3 begin the line "Version: 1.2, Build
    // Number: 3".
    sys_DebugPrint("%s: %d.%d, %s: %d, %s: %d/%d/%d, %s, %s: %s, %s: %s", "Version", static_cast<int>(record.major),
                   static_cast<int>(record.minor), "Build Number", static_cast<int>(record.build), "Build Date",
                   static_cast<int>(record.date[0]), static_cast<int>(record.date[1]),
                   static_cast<int>(record.date[2]), record.text, "Language", "English", "Platform", "PC/Windows");
}

void SoundShowPlayingNames(int, char**) {
    const ClientCommandHooks& hooks = GetClientCommandHooks();
    if (hooks.showPlayingSounds) hooks.showPlayingSounds();
}

void ListResources(int argc, char** argv) {
    if (argc < 1) {
        GetResourceMgr().ListResources();
    } else {
        GetResourceMgr().ListResourcesToFile(argv[0]);
    }
}

void LogModels(int argc, char** argv) {
    if (argc < 1) {
        sys_DebugPrint("Proper usage: LogModels <csv filename to save>");
        return;
    }
    CModelDB::Instance().LogModels(argv[0]);
}

void PrintDuplicateAnimations(int, char**) { CModelDB::Instance().PrintDuplicateAnimations(); }

// Unlike LogModels, this reports whether the file was written, from the result the model database
// returns.
void LogModelKeystrings(int argc, char** argv) {
    if (argc < 1) {
        sys_DebugPrint("Proper usage: LogModelKeystrings <csv filename to save>");
        return;
    }
    if (CModelDB::Instance().LogModelKeystrings(argv[0])) {
        sys_DebugPrint("File %s written successfully", argv[0]);
    } else {
        sys_DebugPrint("Error writing to file %s", argv[0]);
    }
}

}  // namespace client_commands
