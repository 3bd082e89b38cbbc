// Commands on the client console, its window and the error log.
#include "client/commands/client_commands.h"
#include "client/commands/command_handlers.h"
#include "core/base/decimal.h"
#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/console/console_settings.h"
#include "core/console/console_view.h"
#include "core/console/error_log.h"
#include "core/errors/error_report.h"
#include "core/graphs/perf_graph_mgr.h"

namespace {

// The typeface words joined, at most this many characters.
constexpr std::size_t kTypefaceWordsChars = 127;
// Counts the terminator as well; a line such as "ConsoleBottom 0.50" takes 18 characters.
constexpr std::size_t kSettingLineChars = 64;

// A console rectangle in fractions of the screen, where 0,0 is the top left corner and 1,1 the
// bottom right.
struct ConsolePlace {
    const char* name;
    float left;
    float top;
    float right;
    float bottom;
};

// MoveConsole takes the first row whose name matches, without regard to case.
constexpr ConsolePlace kConsolePlaces[] = {
    {"Top", 0.0f, 0.0f, 1.0f, 0.5f},
    {"Bottom", 0.0f, 0.5f, 1.0f, 1.0f},
    {"Middle", 0.25f, 0.25f, 0.75f, 0.75f},
    {"Full", 0.0f, 0.0f, 1.0f, 1.0f},
};

// Goes through the console's own command line, as if the setting had been typed, instead of
// writing the variable directly. Two decimals are kept, so 0.333 arrives as 0.33.
void RunSetting(const char* name, float value) {
    char line[kSettingLineChars];
    SafeSprintf(line, sizeof(line), "%s %.2f", name, static_cast<double>(value));
    con_Execute(con_GetClientConsole(), line);
}

float ReadFloat(const char* word) { return static_cast<float>(ParseDecimalPrefix(word)); }

}  // namespace

namespace client_commands {

void Set(int, char**) {
    ConsoleState* const console = con_GetClientConsole();
    HashPos position = ht_GetFirst(console->varTable);
    // ht_GetNext moves the position on and hands back the element it passed, so the position
    // tested here is the one about to be printed and an empty table prints nothing.
    while (position) {
        con_PrintVar(console, static_cast<ConsoleVar*>(ht_GetData(ht_GetNext(&position))));
    }
}

void ListCommands(int, char**) {
    const ConsoleCommandDecl* const commands = GetClientCommandTable();
    // The name goes in as an argument, not as the format, so a percent sign in it would print as
    // it is.
    for (std::int32_t i = 0; i < kClientCommandCount; ++i) con_PrintfDefault("%s", commands[i].name);
}

void ErrorLog(int argc, char** argv) {
    if (argc < 1) return;
    // "ErrorLog 0" closes the log; any other number opens it.
    if (ParseIntPrefix(argv[0]) == 0) {
        errlog_Close();
    } else {
        errlog_Open();
    }
}

void RestartConsole(int, char**) { con_RestartClientView(); }

void ConsoleHistory(int, char**) {}

void Exec(int argc, char** argv) {
    if (argc < 1) {
        sys_DebugPrint("Specify a filename.");
        return;
    }
    if (con_ExecuteFile(con_GetClientConsole(), argv[0], 0, kConsoleVarSave)) {
        sys_DebugPrint("Successfully executed %s.", argv[0]);
    } else {
        sys_DebugPrint("Error executing %s.", argv[0]);
    }
}

void MoveConsole(int argc, char** argv) {
    if (argc < 1) {
        sys_DebugPrint("Console position : (%.2f, %.2f, %.2f, %.2f)", static_cast<double>(cv::ConsoleLeft),
                       static_cast<double>(cv::ConsoleTop), static_cast<double>(cv::ConsoleRight),
                       static_cast<double>(cv::ConsoleBottom));
        return;
    }
    ConsolePlace place{nullptr, 0.0f, 0.0f, 0.0f, 0.0f};
    bool found = false;
    for (const ConsolePlace& preset : kConsolePlaces) {
        // Presets are tried before numbers, so one matching word is enough and further words are
        // ignored.
        if (SafeStrEqualNoCase(argv[0], preset.name)) {
            place = preset;
            found = true;
            break;
        }
    }
    // Only a first word that is no preset needs three more: "MoveConsole 0 0 1 0.5" gives the same
    // place as "MoveConsole Top".
    if (!found) {
        if (argc < 4) {
            sys_DebugPrint("Specify Top, Bottom, Full, Middle, or 4 screen coordinates in the range [0..1]");
            return;
        }
        place = {nullptr, ReadFloat(argv[0]), ReadFloat(argv[1]), ReadFloat(argv[2]), ReadFloat(argv[3])};
    }
    // The edges are set by four separate lines, one after the other, so the console passes through
    // mixed places until the last has run.
    RunSetting("ConsoleLeft", place.left);
    RunSetting("ConsoleTop", place.top);
    RunSetting("ConsoleRight", place.right);
    RunSetting("ConsoleBottom", place.bottom);
}

void Mem(int, char**) {}

void Graph(int argc, char** argv) { CPerfGraphMgr::Instance().HandleCommand(argc, argv); }

void ConsoleFont(int argc, char** argv) {
    if (argc < 1) {
        sys_DebugPrint("Proper usage is ConsoleFont <Font Typeface>");
        return;
    }
    // Starts as an empty string because the joining below appends to what is already there.
    char typeface[kTypefaceWordsChars + 1] = "";
    for (int i = 0; i < argc; ++i) {
        // A space goes before each word but the first, so the words Big and Font give "Big Font"
        // with nothing trailing.
        if (i) SafeStrcat(typeface, " ", sizeof(typeface));
        SafeStrcat(typeface, argv[i], sizeof(typeface));
    }
    con_GetView().SetFont(typeface);
}

void ConsoleFontSize(int argc, char** argv) {
    // Exactly one word is accepted, unlike ConsoleFont, since a size has no parts to join.
    if (argc != 1) {
        sys_DebugPrint("Proper usage is ConsoleFontSize <Font Size [8..24]>");
        return;
    }
    con_GetView().SetFontSize(ParseIntPrefix(argv[0]));
}

}  // namespace client_commands
