/*
 * Passes one transcript through a fixed sequence of call groups, so their order here sets the
 * order of the returned text.
 */
#include "tests/client/support/client_game_calls.h"

#include "tests/support/shared_game_calls.h"

std::string tcc_RunClientGameCalls(IQVClient& client, const ClientCallTargets& targets) {
    GameCallTranscript t;
    t.Line("GetClassName %s", static_cast<IQVInterface&>(client).GetClassName());
    // Of the groups, only this one and the lights take a target; the rest get just the client.
    tgc_ObjectTransforms(client, targets.object, t);
    tgc_NullObject(client, t);
    tgc_Lights(client, targets.light, t);
    tgc_Console(client, t);
    tgc_Streams(client, t);
    tgc_Compression(client, t);
    return t.Text();
}
