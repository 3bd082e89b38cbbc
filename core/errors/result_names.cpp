/*
 * Maps result codes to their names through one constant table sorted by code. QVResultName
 * searches it by halving, which works only on rising codes, so the order is checked at compile
 * time. QVResultNameText takes the two flags off a code, looks up the rest and appends the flags
 * as text, so flagged codes need no rows of their own.
 */
#include "core/errors/result_names.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "core/base/strings.h"

namespace {

// # takes the argument as it is spelled, so the value and the printed name come from one word and
// cannot differ.
#define QV_RESULT_ENTRY(name) {name, #name}
// A new row belongs where its value falls; one out of order stops the build.
constexpr QVResultNameEntry kNames[] = {
    QV_RESULT_ENTRY(QV_OK),
    QV_RESULT_ENTRY(QV_ERROR),
    QV_RESULT_ENTRY(QV_TRIEDTOREMOVECLIENTOBJECT),
    QV_RESULT_ENTRY(QV_NOTINWORLD),
    QV_RESULT_ENTRY(QV_MISSINGFILE),
    QV_RESULT_ENTRY(QV_MISSINGWORLDMODEL),
    QV_RESULT_ENTRY(QV_INVALIDMODELFILE),
    QV_RESULT_ENTRY(QV_CANTREMOVESERVEROBJECT),
    QV_RESULT_ENTRY(QV_CANTLOADGAMERESOURCES),
    QV_RESULT_ENTRY(QV_CANTINITIALIZEINPUT),
    QV_RESULT_ENTRY(QV_MISSINGSHELLDLL),
    QV_RESULT_ENTRY(QV_INVALIDSHELLDLL),
    QV_RESULT_ENTRY(QV_UNABLETOINITSOUND),
    QV_RESULT_ENTRY(QV_MISSINGWORLDFILE),
    QV_RESULT_ENTRY(QV_INVALIDWORLDFILE),
    QV_RESULT_ENTRY(QV_INVALIDSERVERPACKET),
    QV_RESULT_ENTRY(QV_MISSINGSPRITEFILE),
    QV_RESULT_ENTRY(QV_INVALIDSPRITEFILE),
    QV_RESULT_ENTRY(QV_MISSINGMODELFILE),
    QV_RESULT_ENTRY(QV_UNABLETORESTOREVIDEO),
    QV_RESULT_ENTRY(QV_SERVERERROR),
    QV_RESULT_ENTRY(QV_CANTCREATESERVER),
    QV_RESULT_ENTRY(QV_ERRORLOADINGRENDERDLL),
    QV_RESULT_ENTRY(QV_MISSINGCLASS),
    QV_RESULT_ENTRY(QV_CANTCREATESERVERSHELL),
    QV_RESULT_ENTRY(QV_INVALIDOBJECTDLL),
    QV_RESULT_ENTRY(QV_INVALIDOBJECTDLLVERSION),
    QV_RESULT_ENTRY(QV_ERRORINITTINGNETDRIVER),
    QV_RESULT_ENTRY(QV_NOGAMERESOURCES),
    QV_RESULT_ENTRY(QV_CANTRESTOREOBJECT),
    QV_RESULT_ENTRY(QV_NODENOTFOUND),
    QV_RESULT_ENTRY(QV_INVALIDPARAMS),
    QV_RESULT_ENTRY(QV_NOTFOUND),
    QV_RESULT_ENTRY(QV_ALREADYEXISTS),
    QV_RESULT_ENTRY(QV_NOTCONNECTED),
    QV_RESULT_ENTRY(QV_INSIDE),
    QV_RESULT_ENTRY(QV_OUTSIDE),
    QV_RESULT_ENTRY(QV_INVALIDDATA),
    QV_RESULT_ENTRY(QV_OUTOFMEMORY),
    QV_RESULT_ENTRY(QV_INVALIDVERSION),
    QV_RESULT_ENTRY(QV_OVERFLOW),
    QV_RESULT_ENTRY(QV_KEPTSAMEMODE),
    QV_RESULT_ENTRY(QV_NOTINITIALIZED),
    QV_RESULT_ENTRY(QV_ALREADYIN3D),
    QV_RESULT_ENTRY(QV_NOTIN3D),
    QV_RESULT_ENTRY(QV_ERRORCOPYINGFILE),
    QV_RESULT_ENTRY(QV_INVALIDFILE),
    QV_RESULT_ENTRY(QV_INVALIDNETVERSION),
    QV_RESULT_ENTRY(QV_CANTBINDTOPORT),
    QV_RESULT_ENTRY(QV_REJECTED),
    QV_RESULT_ENTRY(QV_NOTSAMEGUID),
    QV_RESULT_ENTRY(QV_UNSUPPORTED),
    QV_RESULT_ENTRY(QV_YES),
    QV_RESULT_ENTRY(QV_NO),
    QV_RESULT_ENTRY(QV_FILENOTFOUND),
    QV_RESULT_ENTRY(QV_NOTACQUIRED),
};
#undef QV_RESULT_ENTRY

constexpr bool IsAscending() {
    for (std::size_t i = 1; i < std::size(kNames); ++i) {
        // The test refuses equal neighbours too, so no code can have two names.
        if (kNames[i - 1].code >= kNames[i].code) return false;
    }
    return true;
}
static_assert(IsAscending(), "the name table is searched by value");

}  // namespace

const char* QVResultName(QVResult code) {
    std::size_t low = 0;
    std::size_t high = std::size(kNames);
    // The candidates are the rows from low up to, but not including, high. Each miss drops mid as
    // well, so the range shrinks until it is empty. With 56 rows the first probe is index 28, the
    // next 14 or 42.
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (kNames[mid].code == code) return kNames[mid].name;
        if (kNames[mid].code < code) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return nullptr;
}

char* QVResultNameText(QVResult code, char* buffer, std::size_t size) {
    // Size 0 leaves no room even for a terminator, so the buffer is not touched.
    if (!buffer || size == 0) return buffer;
    // Just these two flags come off. Another high bit stays in the value that is looked up and, if
    // it has no name, printed.
    const QVResult plain = code & ~(ERROR_DISCONNECT | ERROR_SHUTDOWN);
    if (const char* name = QVResultName(plain)) {
        SafeStrcpy(buffer, name, size);
    } else {
        SafeSprintf(buffer, size, "unnamed result %" PRIu32, plain);
    }
    // The order is fixed: QV_ERROR with both flags gives
    // "QV_ERROR|ERROR_DISCONNECT|ERROR_SHUTDOWN". SafeStrcat is given the size of the whole
    // buffer, not the room left.
    if (code & ERROR_DISCONNECT) SafeStrcat(buffer, "|ERROR_DISCONNECT", size);
    if (code & ERROR_SHUTDOWN) SafeStrcat(buffer, "|ERROR_SHUTDOWN", size);
    return buffer;
}

// count may be null. The table is static, so the caller must not free it.
const QVResultNameEntry* QVResultNameTable(std::size_t* count) {
    if (count) *count = std::size(kNames);
    return kNames;
}
