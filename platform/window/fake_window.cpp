/*
 * Keeps a window system in memory: a list of windows, one message queue, and flags for focus,
 * minimizing and held keys. Calls on a window look it up by handle, change its record and write to
 * the log. Posted messages join the back of the queue and PeekMessage takes them from the front.
 * DefaultProcess puts its follow-up messages at the front, so they are read before anything the
 * test had already posted.
 */
#include "platform/window/fake_window.h"

#include "qv_key_codes.h"

// Closed and destroyed windows stay in the list and are still found, so callers that need a live
// one check open themselves. The pointer leads into the vector, so it must not be kept across
// CreateMainWindow, whose push_back may move the elements.
FakeWindowBackend::CreatedWindow* FakeWindowBackend::Find(PlatformWindowHandle window) {
    for (CreatedWindow& created : windows_) {
        if (created.handle == window && window != 0) return &created;
    }
    return nullptr;
}

WindowMessage FakeWindowBackend::Make(WindowMessageKind kind, std::uintptr_t first, std::intptr_t second) const {
    WindowMessage message;
    // The window created last is the addressee, even once it is closed; before the first creation
    // the handle is 0.
    message.window = windows_.empty() ? 0 : windows_.back().handle;
    message.kind = kind;
    message.first = first;
    message.second = second;
    return message;
}

void FakeWindowBackend::Post(WindowMessageKind kind, std::uintptr_t first, std::intptr_t second) {
    queue_.push_back(Make(kind, first, second));
}

void FakeWindowBackend::PostTo(PlatformWindowHandle window, WindowMessageKind kind, std::uintptr_t first,
                               std::intptr_t second) {
    WindowMessage message = Make(kind, first, second);
    message.window = window;
    queue_.push_back(message);
}

void FakeWindowBackend::SetKeyDown(std::uint32_t key, bool down) {
    if (down) {
        // Only the state that IsKeyDown reads changes here; a test that also wants a key message
        // must post it.
        keysDown_.insert(key);
    } else {
        keysDown_.erase(key);
    }
}

PlatformWindowHandle FakeWindowBackend::CreateMainWindow(const WindowCreateInfo& info) {
    CreatedWindow created;
    // Handles count up from 1 and are not reused, so a stale handle cannot match a newer window,
    // and 0 stays free to mean none.
    created.handle = nextHandle_++;
    created.className = info.className ? info.className : "";
    created.title = info.title ? info.title : "";
    created.x = info.x;
    created.y = info.y;
    created.width = info.width;
    created.height = info.height;
    windows_.push_back(created);
    Log("create");
    return created.handle;
}

void FakeWindowBackend::SetWindowIcons(PlatformWindowHandle window) {
    if (CreatedWindow* created = Find(window)) {
        created->iconsSet = true;
        Log("icons");
    }
}

void FakeWindowBackend::ShowWindow(PlatformWindowHandle window) {
    CreatedWindow* created = Find(window);
    if (!created || !created->open) return;
    created->shown = true;
    Log("show");
    // Activation is queued only when focus is gained. focused_ is set at once, so showing the
    // window again before the message is read does not queue a second one.
    if (activateOnShow_ && !focused_) {
        focused_ = true;
        queue_.push_back(Make(WindowMessageKind::ActivateApp, 1));
    }
}

void FakeWindowBackend::DestroyWindow(PlatformWindowHandle window) {
    // The hook runs before the lookup, so it sees calls with unknown handles too, and if it throws
    // the window is left unchanged.
    if (beforeCall_) beforeCall_("destroy");
    CreatedWindow* created = Find(window);
    // Tests destroyed and not open: a window already closed by DefaultProcess can still be
    // destroyed once, with its log entry.
    if (!created || created->destroyed) return;
    created->open = false;
    created->destroyed = true;
    Log("destroy");
}

bool FakeWindowBackend::IsWindow(PlatformWindowHandle window) {
    const CreatedWindow* created = Find(window);
    return created && created->open;
}

void FakeWindowBackend::RestoreAndRaise(PlatformWindowHandle window) {
    if (!IsWindow(window)) return;
    minimized_ = false;
    ++raises_;
    Log("raise");
}

void FakeWindowBackend::MinimizeWindow(PlatformWindowHandle window) {
    if (!IsWindow(window)) return;
    minimized_ = true;
    Log("minimize");
}

void FakeWindowBackend::HideWindow(PlatformWindowHandle window) {
    CreatedWindow* created = Find(window);
    if (!created || !IsWindow(window)) return;
    created->shown = false;
    Log("hide");
}

bool FakeWindowBackend::PeekMessage(WindowMessage* message) {
    // Running the hook first lets a message it posts be returned by this same call, even if the
    // queue was empty.
    if (onPeek_) onPeek_(*this);
    if (!message || queue_.empty()) return false;
    *message = queue_.front();
    queue_.pop_front();
    // Focus follows activation messages as they are read, not as they are posted. After a posted
    // deactivation has been read, the next ShowWindow can queue an activation again.
    if (message->kind == WindowMessageKind::ActivateApp) focused_ = message->first != 0;
    return true;
}

std::intptr_t FakeWindowBackend::DefaultProcess(const WindowMessage& message) {
    // Recorded before the window is checked, so messages for closed or unknown windows are listed
    // as well.
    defaults_.push_back(message);
    CreatedWindow* created = Find(message.window);
    if (!created || !created->open) return 0;
    switch (message.kind) {
    case WindowMessageKind::SysCommand:
        if (static_cast<SysCommandId>(message.first) == SysCommandId::Close) {
            created->open = false;
            Log("close");
            // Both go to the front, so the later push is read first: with focus held, the engine
            // gets ActivateApp 0, then Destroy, then whatever was waiting.
            queue_.push_front(Make(WindowMessageKind::Destroy));
            if (focused_) {
                focused_ = false;
                queue_.push_front(Make(WindowMessageKind::ActivateApp, 0));
            }
        } else if (static_cast<SysCommandId>(message.first) != SysCommandId::KeyMenu) {
            screenSaverAllowed_ = true;
        }
        return 0;
    case WindowMessageKind::SysKeyDown:
        // A system key arrives with the menu modifier held: Alt+F4 closes.
        if (message.first == QV_KEY_F4) {
            // The window is not closed yet. The engine reads this command next, and the window
            // closes only if the engine passes it back to DefaultProcess.
            queue_.push_front(Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::Close)));
        }
        return 0;
    case WindowMessageKind::SysKeyUp:
        // Letting go of either key asks for the menu. The queued KeyMenu command has no further
        // effect if it comes back here.
        if (message.first == QV_KEY_ALT || message.first == QV_KEY_F10) {
            queue_.push_front(
                Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::KeyMenu)));
        }
        return 0;
    default:
        return 0;
    }
}

void FakeWindowBackend::FlushKeyMessages(std::uint32_t max) {
    ++flushes_;
    auto drop = [&](auto matches) {
        // The count restarts for each pass, so max limits each group separately. With max 2, three
        // KeyDown and three KeyUp messages leave one of each. KeyDown and Char share the first
        // limit; system key messages are not touched.
        std::uint32_t dropped = 0;
        for (auto it = queue_.begin(); it != queue_.end() && dropped < max;) {
            if (matches(it->kind)) {
                it = queue_.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
    };
    drop([](WindowMessageKind kind) { return kind == WindowMessageKind::KeyDown || kind == WindowMessageKind::Char; });
    drop([](WindowMessageKind kind) { return kind == WindowMessageKind::KeyUp; });
}

void FakeWindowBackend::MessageBox(PlatformWindowHandle owner, const char* text, const char* caption) {
    if (beforeCall_) beforeCall_(std::string("messagebox ") + (caption ? caption : "") + ": " + (text ? text : ""));
    ShownMessageBox box;
    box.owner = owner;
    // Noted at the time of the call, since the owner may be closed before the test looks.
    box.ownerWasWindow = IsWindow(owner);
    box.text = text ? text : "";
    box.caption = caption ? caption : "";
    boxes_.push_back(box);
    Log("messagebox " + box.caption + ": " + box.text);
}

void FakeWindowBackend::SetCursorPos(std::int32_t x, std::int32_t y) { cursorMoves_.emplace_back(x, y); }

char16_t FakeWindowBackend::TranslateKey(std::uint32_t key) {
    const auto found = keyChars_.find(key);
    return found == keyChars_.end() ? 0 : found->second;
}

void FakeWindowBackend::SetWindowFrame(PlatformWindowHandle window, const PlatformRect& frame) {
    CreatedWindow* const found = Find(window);
    if (!found || !found->open) return;
    found->frame = frame;
    // The frame is the outer rectangle, while x, y, width and height describe the area inside the
    // borders. With borders of 8 left, 30 top, 8 right and 8 bottom, a 400 by 300 frame at 100,
    // 100 gives position 108, 130 and size 384 by 262.
    found->x = frame.left + borders_.left;
    found->y = frame.top + borders_.top;
    found->width = frame.Width() - borders_.left - borders_.right;
    found->height = frame.Height() - borders_.top - borders_.bottom;
    Log("frame " + std::to_string(frame.left) + " " + std::to_string(frame.top) + " " + std::to_string(frame.right) + " " +
        std::to_string(frame.bottom));
}

void FakeWindowBackend::SetAlwaysOnTop(PlatformWindowHandle window, bool onTop) {
    CreatedWindow* const found = Find(window);
    if (!found || !found->open) return;
    found->onTop = onTop;
    Log(onTop ? "topmost" : "not topmost");
}

std::int32_t FakeWindowBackend::ShowCursor(bool show) {
    // A running count, not a flag: from 0, two hides give -2, and it takes two shows to get back
    // to 0.
    cursorCount_ += show ? 1 : -1;
    Log(show ? "show cursor" : "hide cursor");
    return cursorCount_;
}
