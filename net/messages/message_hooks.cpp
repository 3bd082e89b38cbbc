/*
 * Holds one process-wide set of hook tables for the message code and hands them out by message
 * family. The setters copy the caller's table, so that struct may go away after the call, while
 * the context pointer inside it is kept as given. The getters return references into the shared
 * state, so a later set shows through a reference already held.
 */
#include "net/messages/message_hooks.h"

#include "core/timers/timer_interface.h"
#include "core/timers/timer_side.h"
#include "files/compress/compress.h"

namespace {

struct MessageHookState {
    MessageObjectHooks clientObjects;
    MessageObjectHooks serverObjects;
    MessageSavedObjectHooks savedObjects;
    MessageWorldHooks clientWorld;
    MessageWorldHooks serverWorld;
    const ICompress* compress = nullptr;
};

// Built on first use, so a setter that runs during another file's static initialisation still
// finds it constructed.
MessageHookState& State() {
    static MessageHookState state;
    return state;
}

// Saved would land on the server's table here; saved-game readers and writers take savedObjects
// instead.
MessageObjectHooks& ObjectHooksOf(MessageFamily family) {
    return family == MessageFamily::Client ? State().clientObjects : State().serverObjects;
}

MessageWorldHooks& WorldHooksOf(MessageFamily family) {
    return family == MessageFamily::Client ? State().clientWorld : State().serverWorld;
}

}  // namespace

void msg_SetObjectHooks(MessageFamily family, const MessageObjectHooks* hooks) {
    ObjectHooksOf(family) = hooks ? *hooks : MessageObjectHooks{};
}

void msg_SetSavedObjectHooks(const MessageSavedObjectHooks* hooks) {
    State().savedObjects = hooks ? *hooks : MessageSavedObjectHooks{};
}

void msg_SetWorldHooks(MessageFamily family, const MessageWorldHooks* hooks) {
    WorldHooksOf(family) = hooks ? *hooks : MessageWorldHooks{};
}

const MessageObjectHooks& msg_GetObjectHooks(MessageFamily family) { return ObjectHooksOf(family); }
const MessageSavedObjectHooks& msg_GetSavedObjectHooks() { return State().savedObjects; }
const MessageWorldHooks& msg_GetWorldHooks(MessageFamily family) { return WorldHooksOf(family); }

void msg_SetCompress(const ICompress* compress) { State().compress = compress; }

const ICompress& msg_GetCompress() {
    // Only the pointer is stored, so an installed object must outlive its use here.
    const ICompress* compress = State().compress;
    return compress ? *compress : GetCompress();
}

const CTimerSide* msg_GetTimerSide(MessageFamily family) {
    if (family == MessageFamily::Client) return timer_GetClientInterface().GetSide();
    return timer_GetServerInterface().GetSide();
}
