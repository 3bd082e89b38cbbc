/*
 * Turns key presses into edits of one input line, scrolling, history walks and name completion,
 * and hands each entered line to a callback. Open must succeed before keys do anything, since it
 * makes the font and sets the callback; Close undoes both. Printed lines belong to the shared
 * output object, so the view keeps only a scroll offset and a page height worked out from its
 * rectangle and line height. History and completion both run through Browse, over the same
 * iterator interface.
 */
#include "core/console/console_view.h"

#include "core/base/strings.h"
#include "core/console/console_settings.h"
#include "core/startup/client_globals.h"
#include "qv_key_codes.h"

namespace {

float ClampFraction(float value) {
    if (!(value >= 0.0f)) return 0.0f;  // NaN too
    return value > 1.0f ? 1.0f : value;
}

// Adding a half before the cast rounds to the nearest pixel, which works because SetRect lets no
// negative fraction through: 0.5 of 1079 is 539.5 and gives 540.
std::int32_t ToPixels(float fraction, std::uint32_t extent) {
    return static_cast<std::int32_t>(fraction * static_cast<float>(extent) + 0.5f);
}

// The line is narrow text, one byte a character: only printable ASCII
// goes in.
char LineCharacter(char16_t translated) {
    return (translated >= 0x20 && translated < 0x7F) ? static_cast<char>(translated) : 0;
}

}  // namespace

CConsoleView& con_GetView() {
    // Made on first use and not deleted here, so it can still be reached while other statics are
    // being destroyed at exit.
    static CConsoleView* const view = new CConsoleView();
    return *view;
}

bool CConsoleView::Open(ConsoleLineCallback callback, IConsoleNameIterator* nameSource) {
    if (open_) Close(false);
    open_ = 1;
    if (!CreateFont()) {
        // Without a font nothing can be shown, but what the console holds
        // stays: its lines keep taking prints.
        Close(false);
        return false;
    }
    lineCallback_ = callback;
    scroll_ = 0;
    con_GetOutput().ReserveLines();
    edit_.owner = this;
    if (history_.GetSlotCount() <= 1) history_.SetCapacity(kConsoleDefaultHistory);
    // A null source keeps the one set earlier, which is what con_OpenView relies on.
    if (nameSource) SetNameSource(nameSource);
    // Comes after CreateFont because SetRect divides by the line height.
    ApplySettings();
    return true;
}

// Without freeAll the printed lines and the history stay for the next Open.
void CConsoleView::Close(bool freeAll) {
    if (freeAll) {
        con_GetOutput().FreeLines();
        history_.SetCapacity(0);
    }
    ReleaseFont();
    lineCallback_ = nullptr;
    edit_.owner = nullptr;
    open_ = 0;
}

void CConsoleView::ApplySettings() {
    SetLineCount(cv::ConsoleBufferLen > kConsoleMinBufferLines ? cv::ConsoleBufferLen : kConsoleMinBufferLines);
    history_.SetCapacity(cv::ConsoleHistoryLen > kConsoleMinHistory ? cv::ConsoleHistoryLen : kConsoleMinHistory);
    SetRect(cv::ConsoleLeft, cv::ConsoleTop, cv::ConsoleRight, cv::ConsoleBottom);
}

void CConsoleView::SetLineCount(std::int32_t count) {
    // A negative count becomes 0 here; cast directly it would turn into a huge unsigned one.
    con_GetOutput().SetLineCount(count > 0 ? static_cast<std::uint32_t>(count) : 0u);
}

std::int32_t CConsoleView::GetLineCount() const {
    return static_cast<std::int32_t>(con_GetOutput().GetLineCount());
}

void CConsoleView::SetRect(float left, float top, float right, float bottom) {
    rect_ = {ClampFraction(left), ClampFraction(top), ClampFraction(right), ClampFraction(bottom)};
    const ConsolePixelRect pixels = GetPixelRect();
    // Two line heights are held back from the page: 480 pixels at 16 a line give 30 - 2 = 28. The
    // cast keeps the division signed, so a bottom above the top ends as no lines. The line height
    // must not be 0.
    const std::int32_t visible = (pixels.bottom - pixels.top) / static_cast<std::int32_t>(lineHeight_) - 2;
    // A rectangle under two lines high shows none.
    visibleLines_ = visible > 0 ? visible : 0;
}

ConsolePixelRect CConsoleView::GetPixelRect() const {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // With no screen size every edge becomes 0, and SetRect then arrives at no visible lines.
    if (!core_GetRenderServices().GetScreenSize(&width, &height)) width = height = 0;
    return {ToPixels(rect_.left, width), ToPixels(rect_.top, height), ToPixels(rect_.right, width),
            ToPixels(rect_.bottom, height)};
}

bool CConsoleView::RemakeFont() {
    // A closed view has no font to replace; the next Open makes one.
    if (!open_) return true;
    const bool made = CreateFont();
    // The page height follows the new line height.
    SetRect(rect_.left, rect_.top, rect_.right, rect_.bottom);
    return made;
}

bool CConsoleView::SetFont(const char* typeface) {
    SafeStrcpy(typeface_, typeface ? typeface : "", sizeof(typeface_));
    return RemakeFont();
}

bool CConsoleView::SetFontSize(std::int32_t size) {
    // Compared as signed, so that -1 ends at the minimum size and does not wrap round to the
    // maximum.
    fontSize_ = size < static_cast<std::int32_t>(kConsoleMinFontSize)   ? kConsoleMinFontSize
                : size > static_cast<std::int32_t>(kConsoleMaxFontSize) ? kConsoleMaxFontSize
                                                                        : static_cast<std::uint32_t>(size);
    return RemakeFont();
}

std::uint16_t CConsoleView::GetGlyphWidth(char c) const {
    // Plain char may be signed, so a byte from 0x80 up would otherwise be a negative index.
    const auto index = static_cast<unsigned char>(c);
    return index < kConsoleGlyphWidths ? glyphWidths_[index] : 0;
}

void CConsoleView::Print(std::uint32_t colour, std::int32_t level, const char* text) {
    con_GetOutput().Print(colour, level, text);
}

void CConsoleView::Scroll(std::int32_t n) {
    // Summed in 64 bits so that a large step cannot overflow before it is clamped.
    std::int64_t offset = static_cast<std::int64_t>(scroll_) + n;
    if (offset < 0) offset = 0;
    // The furthest offset is one past a full last page: 100 lines with 28 visible allow 100 - 28 +
    // 1 = 73.
    const std::int64_t bound = static_cast<std::int64_t>(GetLineCount()) - visibleLines_ + 1;
    if (offset > bound) offset = bound;
    // With fewer lines than a page the bound is below 0.
    if (offset < 0) offset = 0;
    scroll_ = static_cast<std::int32_t>(offset);
}

// The pointer is never set to null here, so Complete and ListCompletions use it unchecked. The
// source is not copied and must outlive its use.
void CConsoleView::SetNameSource(IConsoleNameIterator* source) { nameSource_ = source ? source : &noNames_; }

void CConsoleView::HandleKey(std::uint32_t key) {
    if (!open_) return;
    const bool ctrl = sys_IsKeyDown(QV_KEY_CONTROL);
    switch (key) {
        case QV_KEY_TAB:
            if (ctrl) {
                ListCompletions();
            } else {
                Complete();
            }
            return;
        case QV_KEY_RETURN: Submit(); return;
        // With Ctrl the step is the whole line count, and Scroll cuts it back to its bound.
        case QV_KEY_PAGEUP: Scroll(ctrl ? GetLineCount() : visibleLines_); return;
        case QV_KEY_PAGEDOWN:
            if (ctrl) {
                scroll_ = 0;
            } else {
                Scroll(-visibleLines_);
            }
            return;
        case QV_KEY_UP:
            if (ctrl) {
                Scroll(1);
            } else {
                WalkHistory(true);
            }
            return;
        case QV_KEY_DOWN:
            if (ctrl) {
                Scroll(-1);
            } else {
                WalkHistory(false);
            }
            return;
        default: {
            // Editing keys are passed on with character 0, so they act as keys and insert no text.
            const char character =
                CConsoleLineEdit::IsEditingKey(key) ? 0 : LineCharacter(sys_TranslateKey(key));
            edit_.HandleKey(key, ctrl, character);
            return;
        }
    }
}

void CConsoleView::Submit() {
    browseMode_ = kConsoleBrowseNone;
    if (edit_.GetLength() == 0) return;
    // The callback gets this copy, so changes it makes to the edit line cannot disturb the text.
    // Echo and history come first, which puts the callback's own output below the echoed line.
    char line[kConsoleLineChars + 1];
    SafeStrcpy(line, edit_.GetText(), sizeof(line));
    Print(echoColour_, 0, line);
    history_.Add(line, true);
    if (lineCallback_) lineCallback_(line);
    edit_.Clear();
}

// The first call in a mode searches with the typed line and saves it before SetText overwrites it.
// Later calls search with the saved line, not the match on show. If "con" matches conA and conB,
// four presses show conA, conB, "con" and conA again. Changing mode starts afresh from the text
// then shown.
void CConsoleView::Browse(std::uint32_t mode, IConsoleNameIterator& names, FindFn start, FindFn next) {
    if (browseMode_ != mode) {
        const char* const typed = edit_.GetText();
        if (!(names.*start)(typed)) return;
        SafeStrcpy(savedLine_, typed, sizeof(savedLine_));
        browseMode_ = mode;
        edit_.SetText(names.Current());
        return;
    }
    if ((names.*next)(savedLine_)) {
        edit_.SetText(names.Current());
        return;
    }
    // Past the last match the typed line comes back.
    edit_.SetText(savedLine_);
    browseMode_ = kConsoleBrowseNone;
}

// Both directions share one mode, so Up and Down can alternate within a walk; the direction of the
// first press only decides which end it starts from.
void CConsoleView::WalkHistory(bool back) {
    Browse(kConsoleBrowseHistory, history_, back ? &IConsoleNameIterator::FindLast : &IConsoleNameIterator::FindFirst,
           back ? &IConsoleNameIterator::FindPrev : &IConsoleNameIterator::FindNext);
}

void CConsoleView::Complete() {
    Browse(kConsoleBrowseCompletion, *nameSource_, &IConsoleNameIterator::FindFirst, &IConsoleNameIterator::FindNext);
}

void CConsoleView::ListCompletions() {
    char line[kConsoleLineChars + 1];
    SafeStrcpy(line, edit_.GetText(), sizeof(line));
    if (!nameSource_->FindFirst(line)) return;
    // The typed text is passed as an argument, so a percent sign in it is not read as a format.
    con_Printf(echoColour_, 0, ">%s*>", line);
    do {
        Print(echoColour_, 0, nameSource_->Current());
    } while (nameSource_->FindNext(line));
}

bool con_OpenView(ConsoleLineCallback callback, void*) { return con_GetView().Open(callback, nullptr); }

void con_CloseView(bool freeAll) { con_GetView().Close(freeAll); }

void con_HandleKey(std::uint32_t key) {
    // The enabled test comes first, so a disabled console drops keys even when its view is open.
    if (sys_IsConsoleEnabled()) con_GetView().HandleKey(key);
}
