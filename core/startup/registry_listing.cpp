/*
 * Writes the interface registry's contents as tab-separated text to the file named by an
 * environment variable. The path is captured once, in a static object's constructor; the section
 * writer and that object's destructor both read it, and an empty path turns both off. The first
 * section of a run goes through a whole-file write, later ones and the exit line are appended.
 */
#include "core/startup/registry_listing.h"

#include <cstdlib>
#include <cstring>

#include "core/os/disk_file.h"
#include "core/registry/interface_database.h"
#include "core/registry/registry_root.h"

namespace {

constexpr std::size_t kMaxListPath = 4096;

// Built before every other static object of the program, so that it is
// destroyed after all of them and sees what their destructors left behind.
// It allocates nothing: the first allocation chooses the engine heap.
class RegistryExitCheck {
public:
    RegistryExitCheck() {
        const char* const path = std::getenv(kRegistryListEnvVar);
        // The longest accepted path has 4095 characters, which leaves room for the terminator. A
        // longer one is ignored, not cut, so the listing stays off.
        if (path && std::strlen(path) < sizeof(path_)) std::strcpy(path_, path);
    }
    ~RegistryExitCheck() {
        if (!path_[0]) return;
        const char* const line = ireg_HasRoot() ? "[exit]\nroot\tremains\n" : "[exit]\nroot\tnone\n";
        plat_AppendToFile(path_, line, std::strlen(line));
    }
    // A copy would run the destructor a second time and append the exit section twice.
    RegistryExitCheck(const RegistryExitCheck&) = delete;
    RegistryExitCheck& operator=(const RegistryExitCheck&) = delete;

    const char* GetPath() const { return path_; }

private:
    char path_[kMaxListPath] = {};
};

__attribute__((init_priority(101))) RegistryExitCheck g_exitCheck;
bool g_listingStarted = false;

// Compares pointers, so one holder left on a replaced implementation gives false. With no holders
// the loop never runs and the listing says "yes".
bool EveryHolderHoldsCurrent(const CInterfaceRecord& record) {
    for (std::uint32_t i = 0; i < record.GetHolderCount(); ++i) {
        if (record.GetHolder(i)->Get() != record.GetCurrent()) return false;
    }
    return true;
}

}  // namespace

std::string sys_FormatRegistryListing(const CInterfaceDatabase* database) {
    std::string text;
    if (!database) return text;
    for (std::uint32_t i = 0; i < database->GetRecordCount(); ++i) {
        const CInterfaceRecord& record = *database->GetRecord(i);
        text += record.GetName();
        text += '\t' + std::to_string(record.GetVersion()) + '\t';
        text += record.GetCurrent() ? record.GetCurrent()->GetClassName() : "-";
        text += '\t';
        // Implementations A and B give "A,B"; a record without any still fills its column, so the
        // later fields keep their positions.
        if (record.GetImplementationCount() == 0) text += '-';
        for (std::uint32_t j = 0; j < record.GetImplementationCount(); ++j) {
            if (j > 0) text += ',';
            text += record.GetImplementation(j)->GetClassName();
        }
        text += '\t' + std::to_string(record.GetHolderCount()) + '\t';
        text += EveryHolderHoldsCurrent(record) ? "yes" : "no";
        text += '\n';
    }
    return text;
}

void sys_WriteRegistryListing(const char* stage) {
    const char* const path = g_exitCheck.GetPath();
    if (!path[0]) return;
    const std::string text = std::string("[") + stage + "]\n" + sys_FormatRegistryListing(ireg_GetDatabaseInUse());
    if (g_listingStarted) {
        plat_AppendToFile(path, text.data(), text.size());
    } else {
        plat_WriteWholeFile(path, text.data(), text.size());
        g_listingStarted = true;
    }
}
