// Commands on the session and the object managers.
#include "client/commands/client_commands.h"
#include "client/client_settings.h"
#include "client/commands/command_handlers.h"
#include "core/base/decimal.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/startup/client_globals.h"
#include "objects/base/object_mgr.h"
#include "server/manager/server_mgr.h"

namespace {

// One line to the server, quoted words included, terminator excluded.
constexpr std::size_t kServerLineChars = 499;

}  // namespace

// Any value but 0 counts as on, negative ones included.
bool IsServerUpdateEnabled() { return cv::UpdateServer != 0; }

namespace client_commands {

void BlastServer(int, char**) {}

// Compares the word without regard to case and asks the manager that owns the objects to print
// them.
void ShowObjectMem(int argc, char** argv) {
    const char* const which = argc >= 1 ? argv[0] : nullptr;
    if (SafeStrEqualNoCase(which, "ClientEngine")) {
        const ClientCommandHooks& hooks = GetClientCommandHooks();
        // The manager is fetched at each call, since it may come and go; when there is none,
        // nothing is printed.
        if (ObjectMgr* const objects = hooks.clientObjectMgr ? hooks.clientObjectMgr() : nullptr) {
            objects->ShowObjectMem();
        }
    } else if (SafeStrEqualNoCase(which, "ServerEngine")) {
        // The server manager is a global of this process, so it is null while no local server
        // exists.
        if (g_pServerMgr) {
            g_pServerMgr->GetObjectMgr().ShowObjectMem();
        } else {
            sys_DebugPrint("Cannot display server object counts, not connected to a server");
        }
    } else if (SafeStrEqualNoCase(which, "Game")) {
        if (g_pServerMgr) {
            // Game objects are counted by the class manager, engine objects by the object manager
            // above.
            g_pServerMgr->GetClassMgr().ShowObjectMem();
        } else {
            sys_DebugPrint("Cannot display game object counts, not connected to a server");
        }
    } else {
        sys_DebugPrint("Proper usage is ShowObjectMem [ClientEngine/ServerEngine/Game]");
    }
}

void Quit(int, char**) { sys_Quit(nullptr); }

// Each word is quoted as it is: a word holding '"' ends its quote early on
// the server's side.
void Serv(int argc, char** argv) {
    const ClientCommandHooks& hooks = GetClientCommandHooks();
    // The pointers are tested before hasSession is called, and the session is asked last, so no
    // line is built when nobody can receive it.
    if (argc <= 0 || !hooks.hasSession || !hooks.sendServerCommand || !hooks.hasSession()) return;
    char line[kServerLineChars + 1] = "";
    // Each word is followed by a quote and a space: the words say and hi become "say" "hi" with
    // one space left at the end. The quotes keep a word that holds spaces in one piece.
    for (int i = 0; i < argc; ++i) {
        SafeStrcat(line, "\"", sizeof(line));
        SafeStrcat(line, argv[i], sizeof(line));
        SafeStrcat(line, "\" ", sizeof(line));
    }
    hooks.sendServerCommand(line);
}

void UpdateServer(int argc, char** argv) {
    if (argc >= 1) cv::UpdateServer = ParseIntPrefix(argv[0]);
}

}  // namespace client_commands
