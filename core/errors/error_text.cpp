/*
 * Turns a result code into a text for the player. sys_GetErrorText finds the code's key, reads the
 * template stored under it and expands that with the caller's inserts; when a step yields nothing,
 * it writes the fallback text instead. Output goes through BoundedWriter, which needs room for at
 * least the terminator, so both public writers turn away a null or empty buffer first.
 */
#include "core/errors/error_text.h"

#include <iterator>
#include <string>

#include "core/base/profile.h"
#include "core/base/wide_text.h"

namespace {

// Searched from front to back, so the rows need no order by value. The keys must match the entries
// of the message file: a renamed key loses its text and gives the fallback.
constexpr EngineMessageEntry kEngineMessages[] = {
    {QV_SERVERERROR, u"SERVERERROR"},
    {QV_ERRORLOADINGRENDERDLL, u"ERRORLOADINGRENDERDLL"},
    {QV_MISSINGWORLDMODEL, u"MISSINGWORLDMODEL"},
    {QV_CANTLOADGAMERESOURCES, u"CANTLOADGAMERESOURCES"},
    {QV_CANTINITIALIZEINPUT, u"CANTINITIALIZEINPUT"},
    {QV_MISSINGSHELLDLL, u"MISSINGSHELLDLL"},
    {QV_INVALIDSHELLDLL, u"INVALIDSHELLDLL"},
    {QV_UNABLETOINITSOUND, u"UNABLETOINITSOUND"},
    {QV_MISSINGWORLDFILE, u"MISSINGWORLDFILE"},
    {QV_INVALIDWORLDFILE, u"INVALIDWORLDFILE"},
    {QV_INVALIDSERVERPACKET, u"INVALIDSERVERPACKET"},
    {QV_MISSINGSPRITEFILE, u"MISSINGSPRITEFILE"},
    {QV_INVALIDSPRITEFILE, u"INVALIDSPRITEFILE"},
    {QV_MISSINGMODELFILE, u"MISSINGMODELFILE"},
    {QV_INVALIDMODELFILE, u"INVALIDMODELFILE"},
    {QV_UNABLETORESTOREVIDEO, u"UNABLETORESTOREVIDEO"},
    {QV_MISSINGCLASS, u"MISSINGCLASS"},
    {QV_CANTCREATESERVERSHELL, u"CANTCREATESERVERSHELL"},
    {QV_INVALIDOBJECTDLLVERSION, u"INVALIDOBJECTDLLVERSION"},
    {QV_ERRORINITTINGNETDRIVER, u"ERRORINITTINGNETDRIVER"},
    {QV_CANTRESTOREOBJECT, u"CANTRESTOREOBJECT"},
    {QV_NOGAMERESOURCES, u"NOGAMERESOURCES"},
    {QV_ERRORCOPYINGFILE, u"ERRORCOPYINGFILE"},
    {QV_INVALIDNETVERSION, u"INVALIDNETVERSION"},
};

// Appends what fits, leaving room for the terminator.
class BoundedWriter {
public:
    // size must be at least 1, as size - 1 would wrap for 0. With size 4, three units are stored
    // and the fourth is kept for the terminator.
    BoundedWriter(char16_t* out, std::size_t size) : out_(out), limit_(size - 1) {}
    void Put(char16_t c) {
        if (used_ < limit_) out_[used_++] = c;
    }
    void Put(std::u16string_view text) {
        for (char16_t c : text) Put(c);
    }
    // Call it after the last Put, which writes no terminator itself.
    std::size_t Finish() {
        // Never end on the first half of a pair that the cut separated.
        if (used_ > 0 && used_ == limit_ && out_[used_ - 1] >= 0xD800 && out_[used_ - 1] <= 0xDBFF) --used_;
        out_[used_] = 0;
        return used_;
    }

private:
    char16_t* out_;
    std::size_t limit_;
    std::size_t used_ = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

const EngineMessageEntry* sys_GetEngineMessageTable(std::size_t* count) {
    if (count) *count = std::size(kEngineMessages);
    return kEngineMessages;
}

const char16_t* sys_FindEngineMessageKey(QVResult code) {
    // 0x10005 and 5 look for the same entry.
    const QVResult plain = code & 0xFFFFu;
    for (const EngineMessageEntry& entry : kEngineMessages) {
        if (entry.code == plain) return entry.key;
    }
    return nullptr;
}

std::size_t sys_FormatMessageTemplate(char16_t* out, std::size_t size, std::u16string_view message,
                                      const char* const* inserts, std::size_t insertCount) {
    if (!out || size == 0) return 0;
    BoundedWriter writer(out, size);
    for (std::size_t i = 0; i < message.size(); ++i) {
        const char16_t c = message[i];
        // A '%' at the very end has nothing after it to introduce and is copied as it stands.
        if (c != u'%' || i + 1 >= message.size()) {
            writer.Put(c);
            continue;
        }
        const char16_t next = message[++i];
        // Leaving here also means that a number below starts with 1 to 9, so number - 1 cannot
        // wrap.
        if (next == u'0') break;
        if (IsDigit(next)) {
            std::size_t number = static_cast<std::size_t>(next - u'0');
            // Takes two digits at most: "%123" reads insert 12 and then copies the '3'.
            if (i + 1 < message.size() && IsDigit(message[i + 1])) {
                number = number * 10 + static_cast<std::size_t>(message[++i] - u'0');
            }
            // "%1!s!": the printf-style part names the insert's type only.
            if (i + 1 < message.size() && message[i + 1] == u'!') {
                // The search starts behind the opening '!'. i then rests on the closing one, which
                // the loop's own step passes. Without a closing '!', i stays put and the rest is
                // copied as plain text.
                const std::size_t close = message.find(u'!', i + 2);
                if (close != std::u16string_view::npos) i = close;
            }
            // The text counts inserts from 1 and the array from 0, so %2 takes inserts[1].
            const char* insert = (inserts && number <= insertCount) ? inserts[number - 1] : nullptr;
            if (insert) writer.Put(WideFromUtf8(insert));
            continue;
        }
        switch (next) {
            case u'%': writer.Put(u'%'); break;
            case u'n': writer.Put(u'\n'); break;
            case u't': writer.Put(u'\t'); break;
            default:
                writer.Put(u'%');
                writer.Put(next);
                break;
        }
    }
    return writer.Finish();
}

std::uint32_t sys_GetErrorText(char16_t* out, std::uint32_t size, QVResult code, const char* const* inserts,
                               std::uint32_t insertCount) {
    if (!out || size == 0) return 1;
    out[0] = 0;
    if (const char16_t* key = sys_FindEngineMessageKey(code)) {
        char16_t message[kEngineMessageChars];
        os_GetProfileString(kEngineMessageSection, key, u"", message, kEngineMessageChars, kEngineMessageFile);
        // A template that is not empty can still expand to nothing, as "%0" does, or "%1" without
        // an insert. That case takes the fallback as well.
        if (message[0] && sys_FormatMessageTemplate(out, size, message, inserts, insertCount) > 0) return 0;
    }
    // A new writer starts at out[0] again and so overwrites whatever the expansion left there.
    BoundedWriter writer(out, size);
    writer.Put(kUnknownErrorText);
    writer.Finish();
    return 1;
}
