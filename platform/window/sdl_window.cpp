/*
 * Runs the engine's single main window on SDL2 and turns SDL events into window messages that the
 * caller takes one at a time. EnsureVideo starts SDL on first need and settles whether there is a
 * real display. PeekMessage hands out queued messages first and only then polls SDL through
 * Translate, and what the caller passes on to DefaultProcess may queue further messages. Closing
 * has two stages: handling Close ends the window for the engine, while DestroyWindow later frees
 * the SDL object. The open, focus and minimized flags change as events are read, so they are
 * current only if the caller keeps calling PeekMessage.
 */
#include "platform/window/sdl_window.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/sdl_key_table.h"
#include "platform/window/window_icon.h"
#include "qv_key_codes.h"

namespace {

// A variable that is set but empty counts as not set.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool IsHeadlessDriver(const char* driver) {
    return driver && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0);
}

// The displays the environment names, for messages.
std::string DisplayNames() {
    std::string names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!IsSet(name)) continue;
        if (!names.empty()) names += " and ";
        names += std::string(name) + "=" + std::getenv(name);
    }
    return names.empty() ? "no display" : names;
}

// Both texts may be null and then print as empty. The flush puts the message out even if the
// process ends soon after.
void PrintMessageToStandardError(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

// The menu modifier as the system the engine was written for sees it: the
// left Alt without Ctrl (right Alt is AltGr on many layouts and types text).
bool MenuModifierHeld(std::uint16_t modifiers) {
    return (modifiers & KMOD_LALT) && !(modifiers & KMOD_CTRL);
}

// These two keys count as system keys whatever modifiers are held, so their releases reach the
// SysKeyUp branch of DefaultProcess as well.
bool IsMenuKey(std::uint32_t key) { return key == QV_KEY_ALT || key == QV_KEY_F10; }

// Decodes one UTF-8 sequence into UTF-16 units; returns the bytes used.
std::size_t DecodeUtf8(const unsigned char* text, char16_t* units, std::size_t* unitCount) {
    // The caller passes text that ends in a zero byte and has not reached that end. At least one
    // byte is used per call, so the caller's loop always advances.
    std::uint32_t code = 0xFFFD;
    std::size_t used = 1;
    const unsigned char lead = text[0];
    std::size_t extra = 0;
    if (lead < 0x80) {
        code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        code = lead & 0x07;
    } else {
        extra = 0;
        code = 0xFFFD;
    }
    // A byte that is no continuation byte ends the sequence early and is left for the next call.
    // For E2 41 the result is U+FFFD with one byte used, and 41 is then decoded as "A". The
    // terminating zero is no continuation byte either, so a cut-off sequence never reads past the
    // end.
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((text[i] & 0xC0) != 0x80) {
            code = 0xFFFD;
            extra = i - 1;
            break;
        }
        code = (code << 6) | (text[i] & 0x3F);
    }
    used = 1 + extra;
    // Values in the surrogate range would look like halves of a pair in UTF-16, so they become
    // U+FFFD, as do values past the last code point.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
        // Code points from 0x10000 up need two units. U+1F600 leaves 0xF600, whose upper ten bits
        // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        units[0] = static_cast<char16_t>(0xD800 + (code >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        *unitCount = 2;
    } else {
        units[0] = static_cast<char16_t>(code);
        *unitCount = 1;
    }
    return used;
}

}  // namespace

// The order of the tests matters: a named dummy or offscreen driver means headless even when a
// display variable is set, and another named driver means not headless even when none is. Only
// without a named driver do the display variables decide.
bool plat_WantsHeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (IsHeadlessDriver(driver)) return true;
    if (driver && *driver) return false;  // a named driver is trusted to find its display
    return !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY");
}

// The window goes before the video subsystem it belongs to. A backend that never tried to start
// video leaves SDL untouched.
SdlWindowBackend::~SdlWindowBackend() {
    if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
    // With GL loaded, the display and the GL library stay up to the end of
    // the process: closing the display unloads the GL driver, whose blocks a
    // leak checker could then no longer name (and so not pass over).
    if (glLoaded_) return;
    if (videoReady_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (videoTried_) SDL_Quit();
}

bool SdlWindowBackend::EnsureVideo() {
    // Video is started at most once, and later calls get the remembered result. A failed start is
    // therefore not tried again.
    if (videoTried_) return videoReady_;
    videoTried_ = true;
    // The engine handles SIGINT and SIGTERM itself, and decides itself what
    // closing the window means.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // Settled before SDL starts, because the driver hint below is read when the video subsystem
    // opens. A dummy or offscreen driver already named in the environment is kept.
    headless_ = plat_WantsHeadlessVideo();
    if (headless_ && !IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string why = opened ? "" : SDL_GetError();
    // When no display answers, the library falls back to its offscreen
    // driver, whose windows nobody sees: that is no display either.
    if (opened && !headless_ && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        // SDL counts starts of a subsystem, so without this the second start below would only
        // raise the count and keep the offscreen driver.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        opened = false;
        why = "nothing answers at " + DisplayNames();
    }
    if (opened) {
        videoReady_ = true;
        // A missing GL library is no failure here: video still counts as ready. The result also
        // decides how much the destructor takes down.
        if (!headless_) glLoaded_ = SDL_GL_LoadLibrary(nullptr) == 0;
        return true;
    }
    if (!headless_) {
        std::fprintf(stderr, "No display could be opened (%s); running without a window.\n", why.c_str());
        headless_ = true;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            videoReady_ = true;
            return true;
        }
    }
    std::fprintf(stderr, "The window system could not start: %s\n", SDL_GetError());
    return false;
}

bool SdlWindowBackend::IsHeadless() {
    // The flag has its final value only after the first start attempt, so asking may itself start
    // video. If no driver starts at all, the answer is true.
    EnsureVideo();
    return headless_;
}

PlatformRect SdlWindowBackend::GetDesktopRect() {
    // This size stands in when video is unavailable or SDL cannot report the first display.
    PlatformRect rect{0, 0, 1024, 768};
    SDL_Rect bounds;
    if (EnsureVideo() && SDL_GetDisplayBounds(0, &bounds) == 0) {
        // SDL gives a position and a size, while the rectangle holds edges. A display at 0,0 of
        // 1920 by 1080 gives right 1920 and bottom 1080, one past the last pixel.
        rect = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    }
    return rect;
}

PlatformWindowHandle SdlWindowBackend::CreateMainWindow(const WindowCreateInfo& info) {
    // One window at a time: this returns 0 until DestroyWindow has released the previous one, even
    // if that one was already closed.
    if (!EnsureVideo() || sdlWindow_) return 0;
    const char* const title = info.title ? info.title : "";
    // On a real display the renderer draws into this window with GL; without
    // a GL library the window still opens, and the renderer reports it.
    if (!headless_) {
        sdlWindow_ = SDL_CreateWindow(title, info.x, info.y, info.width, info.height,
                                      SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    }
    // Reached when headless, and also when the window with GL support could not be created.
    if (!sdlWindow_) {
        sdlWindow_ = SDL_CreateWindow(title, info.x, info.y, info.width, info.height, SDL_WINDOW_HIDDEN);
    }
    if (!sdlWindow_) {
        std::fprintf(stderr, "The main window could not be created: %s\n", SDL_GetError());
        return 0;
    }
    sdlWindowId_ = SDL_GetWindowID(sdlWindow_);
    // Each window gets a new number, so a handle kept from an earlier window does not match the
    // current one.
    handle_ = nextHandle_++;
    open_ = true;
    focused_ = false;
    minimized_ = false;
    pending_.clear();
    // SDL sends SDL_TEXTINPUT events only while text input is on, and the Char messages are made
    // from those events.
    SDL_StartTextInput();
    return handle_;
}

void SdlWindowBackend::SetWindowIcons(PlatformWindowHandle window) {
    if (!IsOurs(window)) return;
    // The surface created below uses this memory without copying it, so the pixels must stay valid
    // until the surface is freed. The row length passed is four bytes per pixel.
    static std::uint32_t pixels[kWindowIconSize * kWindowIconSize];
    plat_DrawWindowIcon(pixels, kWindowIconSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, kWindowIconSize, kWindowIconSize, 32,
                                                           kWindowIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    // One image; the window system scales it for its small and large uses.
    SDL_SetWindowIcon(sdlWindow_, icon);
    // SDL keeps its own copy of the icon, so the surface can go at once.
    SDL_FreeSurface(icon);
}

void SdlWindowBackend::ShowWindow(PlatformWindowHandle window) {
    if (!IsOurs(window) || !open_) return;
    SDL_ShowWindow(sdlWindow_);
    SDL_DisableScreenSaver();
}

// Works on a closed window too, since it does not ask for open_. Messages still queued are
// dropped, among them a Destroy not yet taken, so none arrives later with the old handle.
void SdlWindowBackend::DestroyWindow(PlatformWindowHandle window) {
    if (!IsOurs(window)) return;
    SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
    sdlWindowId_ = 0;
    handle_ = 0;
    open_ = false;
    focused_ = false;
    pending_.clear();
}

// Turns false as soon as DefaultProcess handles Close. The methods that ask IsOurs alone go on
// working until DestroyWindow.
bool SdlWindowBackend::IsWindow(PlatformWindowHandle window) { return IsOurs(window) && open_; }

bool SdlWindowBackend::IsMinimized(PlatformWindowHandle window) { return IsWindow(window) && minimized_; }

void SdlWindowBackend::RestoreAndRaise(PlatformWindowHandle window) {
    if (!IsWindow(window)) return;
    // Restoring would also shrink a maximized window, so it is asked for only when the window is
    // minimized.
    if (minimized_) SDL_RestoreWindow(sdlWindow_);
    SDL_RaiseWindow(sdlWindow_);
}

void SdlWindowBackend::MinimizeWindow(PlatformWindowHandle window) {
    // minimized_ is not set here. It changes when PeekMessage reads the matching SDL event.
    if (IsWindow(window)) SDL_MinimizeWindow(sdlWindow_);
}

void SdlWindowBackend::HideWindow(PlatformWindowHandle window) {
    if (IsWindow(window)) SDL_HideWindow(sdlWindow_);
}

WindowMessage SdlWindowBackend::Make(WindowMessageKind kind, std::uintptr_t first, std::intptr_t second) const {
    WindowMessage message;
    message.window = handle_;
    message.kind = kind;
    message.first = first;
    message.second = second;
    return message;
}

bool SdlWindowBackend::PeekMessage(WindowMessage* message) {
    if (!message) return false;
    // Queued messages come before new SDL events. This keeps the parts of one event together, such
    // as EraseBackground and its Paint, and lets what DefaultProcess puts in front come out next.
    if (!pending_.empty()) {
        *message = pending_.front();
        pending_.pop_front();
        return true;
    }
    if (!videoReady_) return false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Translate runs before the sink, so during OnSdlEvent the focus flag already reflects
        // this event. The sink also gets events that give no message, and polling then goes on to
        // the next event.
        const bool translated = Translate(event, message);
        if (eventSink_) eventSink_->OnSdlEvent(event);
        if (translated) return true;
    }
    return false;
}

bool SdlWindowBackend::TranslateText(const char* utf8, WindowMessage* message) {
    std::vector<char16_t> units;
    const auto* text = reinterpret_cast<const unsigned char*>(utf8);
    while (*text) {
        char16_t pair[2];
        std::size_t count = 0;
        text += DecodeUtf8(text, pair, &count);
        units.insert(units.end(), pair, pair + count);
    }
    // Empty text gives no message, and PeekMessage goes on polling.
    if (units.empty()) return false;
    // A key that gives two units is known by the second, as the system the
    // engine was written for reports it.
    if (textKey_ != 0 && textKey_ < 256) keyChars_[textKey_] = units.size() >= 2 ? units[1] : units[0];
    // The character is recorded for one key press only. Further text without a new press still
    // gives Char messages but does not overwrite that key's entry.
    textKey_ = 0;
    // One message is returned per call, so the remaining units wait in the queue in order. U+1F600
    // gives a Char with 0xD83D now and one with 0xDE00 on the next call.
    for (std::size_t i = 1; i < units.size(); ++i) pending_.push_back(Make(WindowMessageKind::Char, units[i]));
    *message = Make(WindowMessageKind::Char, units[0]);
    return true;
}

bool SdlWindowBackend::Translate(const SDL_Event& event, WindowMessage* message) {
    // After Close no more messages are made from SDL events, although the window object still
    // exists. PeekMessage still delivers what is already queued.
    if (!sdlWindow_ || !open_) return false;
    switch (event.type) {
    case SDL_QUIT:
        // A request from outside (the session ending): the same as Close.
        *message = Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::Close));
        return true;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != sdlWindowId_) return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
            // One expose gives two messages: the erase is returned now and the paint follows on
            // the next call.
            pending_.push_back(Make(WindowMessageKind::Paint));
            *message = Make(WindowMessageKind::EraseBackground);
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // A focus event that repeats the known state gives no message, so ActivateApp from
            // here reports real changes only.
            if (focused_) return false;
            focused_ = true;
            *message = Make(WindowMessageKind::ActivateApp, 1);
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!focused_) return false;
            focused_ = false;
            *message = Make(WindowMessageKind::ActivateApp, 0);
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimized_ = true;
            // The screen saver may run again while nobody looks at the game.
            *message = Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::ScreenSave));
            return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimized_ = false;
            // Undoes the SDL_EnableScreenSaver that DefaultProcess does for the ScreenSave command
            // sent on minimizing. No message goes out for this event.
            SDL_DisableScreenSaver();
            return false;
        case SDL_WINDOWEVENT_CLOSE:
            *message = Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::Close));
            return true;
        default:
            return false;
        }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Window id 0 means the event names no window; such events are accepted, and those of
        // another window are not.
        if (event.key.windowID != 0 && event.key.windowID != sdlWindowId_) return false;
        const std::uint16_t modifiers = event.key.keysym.mod;
        const std::uint32_t key = plat_ScancodeToKey(event.key.keysym.scancode, (modifiers & KMOD_NUM) != 0);
        if (key == 0) return false;
        const bool system = IsMenuKey(key) || MenuModifierHeld(modifiers);
        if (event.type == SDL_KEYDOWN) {
            if (!system) {
                // Remembers the key so that a following text event can be tied to it. Its old
                // character is cleared first; if no text follows, TranslateKey then works from the
                // layout instead of returning a stale character.
                textKey_ = key;
                if (key < 256) keyChars_[key] = 0;
            }
            // Each press or auto-repeat is one message with a repeat count of 1.
            *message = Make(system ? WindowMessageKind::SysKeyDown : WindowMessageKind::KeyDown, key, 1);
        } else {
            *message = Make(system ? WindowMessageKind::SysKeyUp : WindowMessageKind::KeyUp, key, 1);
        }
        return true;
    }
    case SDL_TEXTINPUT:
        if (event.text.windowID != 0 && event.text.windowID != sdlWindowId_) return false;
        return TranslateText(event.text.text, message);
    default:
        return false;
    }
}

std::intptr_t SdlWindowBackend::DefaultProcess(const WindowMessage& message) {
    if (!IsWindow(message.window)) return 0;
    switch (message.kind) {
    case WindowMessageKind::SysCommand:
        switch (static_cast<SysCommandId>(message.first)) {
        case SysCommandId::Close:
            // Closing hides the window, takes the focus from it and destroys
            // it for the engine; the system object lives until DestroyWindow.
            open_ = false;
            SDL_HideWindow(sdlWindow_);
            pending_.push_front(Make(WindowMessageKind::Destroy));
            if (focused_) {
                focused_ = false;
                pending_.push_front(Make(WindowMessageKind::ActivateApp, 0));
            }
            return 0;
        case SysCommandId::ScreenSave:
        case SysCommandId::MonitorPower:
            SDL_EnableScreenSaver();
            return 0;
        default:
            return 0;
        }
    case WindowMessageKind::SysKeyDown:
        // The close goes through the queue as a SysCommand instead of happening here, so the
        // engine sees it first and can withhold it from DefaultProcess.
        if (message.first == QV_KEY_F4 && (SDL_GetModState() & KMOD_ALT)) {
            pending_.push_front(Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::Close)));
        }
        return 0;
    case WindowMessageKind::SysKeyUp:
        if (IsMenuKey(static_cast<std::uint32_t>(message.first))) {
            pending_.push_front(
                Make(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(SysCommandId::KeyMenu)));
        }
        return 0;
    default:
        return 0;
    }
}

// The limit applies separately to presses and to releases, with Char messages counted as presses.
// System key messages already queued stay.
void SdlWindowBackend::FlushKeyMessages(std::uint32_t max) {
    auto dropPending = [&](auto matches) {
        std::uint32_t dropped = 0;
        for (auto it = pending_.begin(); it != pending_.end() && dropped < max;) {
            if (matches(it->kind)) {
                it = pending_.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        return dropped;
    };
    const std::uint32_t downs = dropPending([](WindowMessageKind kind) {
        return kind == WindowMessageKind::KeyDown || kind == WindowMessageKind::Char;
    });
    const std::uint32_t ups = dropPending([](WindowMessageKind kind) { return kind == WindowMessageKind::KeyUp; });
    if (!videoReady_) return;
    // SDL_PeepEvents looks only at SDL's own queue, so waiting input has to be brought in first.
    SDL_PumpEvents();
    // What was dropped from the message queue uses up part of the limit. With max 10 and three
    // presses dropped there, at most seven SDL key-down events are removed below.
    const std::uint32_t downsLeft = max > downs ? max - downs : 0;
    const std::uint32_t upsLeft = max > ups ? max - ups : 0;
    std::vector<SDL_Event> events(static_cast<std::size_t>(downsLeft) + upsLeft);
    if (eventSink_ && !events.empty()) {
        // The key messages go, but the devices still see, in their order,
        // the changes of the keys whose messages go.
        const int seen = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_PEEKEVENT, SDL_KEYDOWN,
                                        SDL_KEYUP);
        std::uint32_t downsSeen = 0;
        std::uint32_t upsSeen = 0;
        for (int i = 0; i < seen; ++i) {
            const SDL_Event& event = events[static_cast<std::size_t>(i)];
            const bool down = event.type == SDL_KEYDOWN;
            if (down ? downsSeen++ < downsLeft : upsSeen++ < upsLeft) eventSink_->OnSdlEvent(event);
        }
    }
    if (downsLeft > 0) {
        SDL_PeepEvents(events.data(), static_cast<int>(downsLeft), SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
        // Text goes along with its key presses; otherwise Char messages would still appear for
        // keys whose KeyDown was removed.
        SDL_FlushEvents(SDL_TEXTEDITING, SDL_TEXTINPUT);
    }
    if (upsLeft > 0) SDL_PeepEvents(events.data(), static_cast<int>(upsLeft), SDL_GETEVENT, SDL_KEYUP, SDL_KEYUP);
    // Text arriving later must not be recorded under a key whose press was dropped.
    textKey_ = 0;
}

void SdlWindowBackend::MessageBox(PlatformWindowHandle owner, const char* text, const char* caption) {
    if (!EnsureVideo() || headless_) {
        PrintMessageToStandardError(text, caption);
        return;
    }
    // A closed or foreign owner gives a box without a parent.
    SDL_Window* parent = IsWindow(owner) ? sdlWindow_ : nullptr;
    // If SDL cannot show the box, the text goes to standard error so that it is not lost.
    if (SDL_ShowSimpleMessageBox(0, caption ? caption : "", text ? text : "", parent) != 0) {
        PrintMessageToStandardError(text, caption);
    }
}

void SdlWindowBackend::SetCursorPos(std::int32_t x, std::int32_t y) {
    // The position is in desktop coordinates. Without a real display there is no pointer to move.
    if (!videoReady_ || headless_) return;
    SDL_WarpMouseGlobal(x, y);
}

bool SdlWindowBackend::IsKeyDown(std::uint32_t key) {
    if (!videoReady_) return false;
    std::uint32_t buttonMask = 0;
    switch (key) {
    case QV_KEY_MOUSE_LEFT: buttonMask = SDL_BUTTON_LMASK; break;
    case QV_KEY_MOUSE_RIGHT: buttonMask = SDL_BUTTON_RMASK; break;
    case QV_KEY_MOUSE_MIDDLE: buttonMask = SDL_BUTTON_MMASK; break;
    case QV_KEY_MOUSE_X1: buttonMask = SDL_BUTTON_X1MASK; break;
    case QV_KEY_MOUSE_X2: buttonMask = SDL_BUTTON_X2MASK; break;
    default: break;
    }
    // Reads the buttons for the whole desktop, so a button held outside the window counts too.
    if (buttonMask) return (SDL_GetGlobalMouseState(nullptr, nullptr) & buttonMask) != 0;
    int scancodes[4];
    const std::size_t count = plat_KeyToScancodes(key, scancodes, 4);
    int stateCount = 0;
    const Uint8* state = SDL_GetKeyboardState(&stateCount);
    // One key code can stand for several physical keys, such as both Shift keys, and any of them
    // held is enough. The keyboard state is SDL's own and changes only as events are pumped.
    for (std::size_t i = 0; i < count; ++i) {
        if (scancodes[i] < stateCount && state[scancodes[i]]) return true;
    }
    return false;
}

char16_t SdlWindowBackend::TranslateKey(std::uint32_t key) {
    // The character the last press really produced comes first, because it includes layout,
    // modifiers and dead keys. A result of 0 means no character is known.
    if (key < 256 && keyChars_[key]) return keyChars_[key];
    if (!videoReady_) return 0;
    // No text came with the last press (a control key, or a modifier held):
    // the key's own character under the layout, for plain ASCII only.
    int scancodes[4];
    if (plat_KeyToScancodes(key, scancodes, 4) == 0) return 0;
    const SDL_Keycode code = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancodes[0]));
    // Keys without a character have codes far above this range, and an unknown key gives 0.
    // Delete, 0x7F, is left out as well.
    if (code <= 0 || code >= 0x7F) return 0;
    const SDL_Keymod modifiers = SDL_GetModState();
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    if (code >= 'a' && code <= 'z') {
        // Ctrl with a letter gives control codes 1 to 26: Ctrl+C is 99 - 97 + 1 = 3.
        if (modifiers & KMOD_CTRL) return static_cast<char16_t>(code - 'a' + 1);
        // Shift and Caps Lock cancel each other out, so both together give the small letter.
        const bool upper = shift != ((modifiers & KMOD_CAPS) != 0);
        return static_cast<char16_t>(upper ? code - 'a' + 'A' : code);
    }
    if (code < 0x20) return static_cast<char16_t>(code);  // Return, Tab, Backspace, Escape
    // What a shifted digit or sign gives depends on the layout: unknown here.
    if (shift || (modifiers & KMOD_CTRL)) return 0;
    return static_cast<char16_t>(code);
}

// The pointer is an SDL_Window, not a handle of the underlying window system. It is still given
// after Close, until DestroyWindow.
void* SdlWindowBackend::GetNativeWindow(PlatformWindowHandle window) { return IsOurs(window) ? sdlWindow_ : nullptr; }

PlatformRect SdlWindowBackend::GetFrameBorders(PlatformWindowHandle window) {
    PlatformRect borders;
    if (!IsWindow(window)) return borders;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Unknown until the window manager has framed the window; none then.
    if (SDL_GetWindowBordersSize(sdlWindow_, &top, &left, &bottom, &right) != 0) return borders;
    // These are the thicknesses of the four sides, not the corners of a rectangle.
    return PlatformRect{left, top, right, bottom};
}

void SdlWindowBackend::SetWindowFrame(PlatformWindowHandle window, const PlatformRect& frame) {
    if (!IsWindow(window)) return;
    // SDL places and sizes the client area.
    const PlatformRect borders = GetFrameBorders(window);
    // The frame includes the borders, so they are taken off. A frame from 100,100 to 900,700 with
    // borders 4 left, 24 top, 4 right and 4 bottom puts the client area at 104,124 with a size of
    // 792 by 572.
    const int width = frame.Width() - borders.left - borders.right;
    const int height = frame.Height() - borders.top - borders.bottom;
    SDL_SetWindowPosition(sdlWindow_, frame.left + borders.left, frame.top + borders.top);
    // A frame no larger than its borders leaves no client area; the window is then moved but keeps
    // its size.
    if (width > 0 && height > 0) SDL_SetWindowSize(sdlWindow_, width, height);
}

void SdlWindowBackend::SetAlwaysOnTop(PlatformWindowHandle window, bool onTop) {
    if (IsWindow(window)) SDL_SetWindowAlwaysOnTop(sdlWindow_, onTop ? SDL_TRUE : SDL_FALSE);
}

std::int32_t SdlWindowBackend::ShowCursor(bool show) {
    // Calls are counted, so two hides need two shows before the cursor returns. The count is kept
    // even without video, and the new value is returned.
    cursorCount_ += show ? 1 : -1;
    if (videoReady_) SDL_ShowCursor(cursorCount_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount_;
}
