/*
 * Runs a fixed sequence of interface calls and writes each answer to one transcript, so two runs
 * can be compared as text. The order is part of the result: later steps see what earlier ones
 * left, such as the client's name and data. Pointers are written as set or null, or as a
 * comparison, because their values would differ between runs.
 */
#include "tests/server/support/server_game_calls.h"

#include "tests/support/shared_game_calls.h"

namespace {

void ObjectIdentity(IQVServer& s, CQVObject* object, GameCallTranscript& t) {
    // A name longer than seven characters does not fit with its terminator, so the line also shows
    // how the call treats a short buffer.
    char name[8];
    const QVResult named = s.GetObjectName(object, name, sizeof(name));
    t.Line("GetObjectName %u %s", named, name);
    ClassData* const cls = s.GetObjectClass(object);
    char className[32] = "";
    const QVResult classNamed = s.GetClassName(cls, className, sizeof(className));
    t.Line("GetObjectClass %s %u %s", cls ? "set" : "null", classNamed, className);
    t.Line("HandleToGameObject %s", s.HandleToGameObject(object) ? "set" : "null");
    std::uint32_t hash = 0;
    const QVResult hashed = s.HashString(className, &hash);
    t.Line("HashString %u %08x", hashed, hash);
}


void Lists(IQVServer& s, CQVObject* object, CQVObject* light, GameCallTranscript& t) {
    ObjectList* const list = s.CreateObjectList();
    t.Line("CreateObjectList %s", list ? "set" : "null");
    if (!list) return;
    s.AddObjectToList(list, object);
    s.AddObjectToList(list, light);
    std::uint32_t walked = 0;
    // Counts the links by walking them, to set beside the list's own count; two successful adds
    // give "2 2".
    for (ObjectLink* link = list->first; link; link = s.GetNextObjectLink(link)) ++walked;
    t.Line("AddObjectToList %u %u", list->count, walked);
    const QVResult removed = s.RemoveObjectFromList(list, object);
    t.Line("RemoveObjectFromList %u %u", removed, list->count);
    t.Line("RelinquishList %u", s.RelinquishList(list));
    const QVVector centre(1.0f, 2.0f, 3.0f);
    // The object is found only if it touches the sphere of radius 1 around (1, 2, 3), so the line
    // depends on where the caller's target stands.
    ObjectList* const near = s.FindObjectsTouchingSphere(&centre, 1.0f);
    bool found = false;
    for (ObjectLink* link = near ? near->first : nullptr; link; link = s.GetNextObjectLink(link)) {
        found = found || link->object == object;
    }
    t.Line("FindObjectsTouchingSphere %s %d", near ? "set" : "null", found ? 1 : 0);
    // This list is the caller's to give back too, but only when one was returned.
    if (near) s.RelinquishList(near);
}

void Clients(IQVServer& s, CServerClient* client, GameCallTranscript& t) {
    std::uint32_t count = 0;
    // Null asks for the first client, and a null answer ends the walk.
    for (CServerClient* c = s.GetNextClient(nullptr); c; c = s.GetNextClient(c)) ++count;
    t.Line("GetNextClient %u", count);
    // Nine is the eight letters of the name and its terminator.
    t.Line("SetClientName %u", s.SetClientName(client, "Scripted", 9));
    // Too small for the nine bytes just set, so the next answer shows the short-buffer case.
    char name[6];
    const QVResult named = s.GetClientName(client, name, sizeof(name));
    t.Line("GetClientName %u %s", named, name);
    // Static because its address stays set on the client after this function returns.
    static int userData = 0;
    t.Line("SetClientUserData %u", s.SetClientUserData(client, &userData));
    t.Line("GetClientUserData %d", s.GetClientUserData(client) == &userData ? 1 : 0);
    t.Line("GetClientByID %d", s.GetClientByID(static_cast<std::uint32_t>(s.GetClientID(client))) == client ? 1 : 0);
    const std::uint8_t data[3] = {7, 8, 9};
    t.Line("SetClientData %d", s.SetClientData(client, data, sizeof(data)) ? 1 : 0);
    std::uint32_t length = 0;
    // With no buffer, only the length is asked for; three stored bytes give "1 3".
    const bool sized = s.GetClientData(client, nullptr, &length);
    t.Line("GetClientData %d %u", sized ? 1 : 0, length);
}

}  // namespace

std::string tsc_RunServerGameCalls(IQVServer& server, const ServerCallTargets& targets) {
    GameCallTranscript t;
    t.Line("GetClassName %s", static_cast<IQVInterface&>(server).GetClassName());
    tgc_ObjectTransforms(server, targets.object, t);
    ObjectIdentity(server, targets.object, t);
    tgc_NullObject(server, t);
    tgc_Lights(server, targets.light, t);
    tgc_Console(server, t);
    Lists(server, targets.object, targets.light, t);
    Clients(server, targets.client, t);
    tgc_Streams(server, t);
    tgc_Compression(server, t);
    return t.Text();
}
