// The recording server shell of the test modules.
#include "qv_server_shell.h"
#include "tests/server/modules/test_module.h"

namespace tsm {

namespace {

// Fields other than the name keep the defaults of TestServerCall, so a callback fills in only what
// it was given.
TestServerCall Named(const char* name) {
    TestServerCall call;
    call.name = name;
    return call;
}

TestServerCall WithClient(const char* name, CServerClient* client) {
    TestServerCall call = Named(name);
    call.client = client;
    return call;
}

// The callbacks share one pattern: build a TestServerCall from the arguments, then pass it to
// Offer with a printf-style text of the same call. Those that return a value also pass the address
// of an answer; the others pass null, as there is nothing to hand back.
class CTestServerShell final : public IServerShell {
public:
    const char* GetClassName() const override { return "CTestServerShell"; }

    // When Offer returns true its answer is the result, whatever the variant. Otherwise the
    // module's variant decides: 5 for kInitFails, QV_OK for the rest.
    QVResult OnServerInitialized() override {
        std::uintptr_t answer = 0;
        if (Offer(Named("OnServerInitialized"), &answer, "OnServerInitialized")) {
            return static_cast<QVResult>(answer);
        }
        return kVariant == kInitFails ? 5 : QV_OK;
    }
    void OnEndWorld() override { Offer(Named("OnEndWorld"), nullptr, "OnEndWorld"); }
    void ReservedSlot3() override { Offer(Named("ReservedSlot3"), nullptr, "ReservedSlot3"); }
    void OnAddClient(CServerClient* client) override {
        Offer(WithClient("OnAddClient", client), nullptr, "OnAddClient %s", Shown(client));
    }
    void OnRemoveClient(CServerClient* client) override {
        Offer(WithClient("OnRemoveClient", client), nullptr, "OnRemoveClient %s", Shown(client));
    }
    void PreLoadWorld(bool worldWasRunning) override {
        TestServerCall call = Named("PreLoadWorld");
        // The flag is recorded as 1.0 or 0.0 because the call carries it in its number; the text
        // shows the same value as 1 or 0.
        call.number = worldWasRunning ? 1.0 : 0.0;
        Offer(call, nullptr, "PreLoadWorld %d", worldWasRunning ? 1 : 0);
    }
    void PostStartWorld() override { Offer(Named("PostStartWorld"), nullptr, "PostStartWorld"); }
    CGameObject* OnClientEnterWorld(CServerClient* client) override {
        // Starting from 0 means a null object is returned unless Offer writes something else. The
        // integer type is wide enough to carry a pointer through the casts.
        std::uintptr_t answer = 0;
        Offer(WithClient("OnClientEnterWorld", client), &answer, "OnClientEnterWorld %s", Shown(client));
        return reinterpret_cast<CGameObject*>(answer);
    }
    void OnClientExitWorld(CServerClient* client) override {
        Offer(WithClient("OnClientExitWorld", client), nullptr, "OnClientExitWorld %s", Shown(client));
    }
    void PreUpdate() override { Offer(Named("PreUpdate"), nullptr, "PreUpdate"); }
    void Update(float frameSeconds) override {
        TestServerCall call = Named("Update");
        call.number = frameSeconds;
        // The text is rounded to three decimals, so 0.05 reads "Update 0.050", while the recorded
        // number is not rounded this way.
        Offer(call, nullptr, "Update %.3f", static_cast<double>(frameSeconds));
    }
    void PostUpdate() override { Offer(Named("PostUpdate"), nullptr, "PostUpdate"); }
    void OnMessage(CServerClient* client, IQVMessageReader* message) override {
        TestServerCall call = WithClient("OnMessage", client);
        call.message = message;
        Offer(call, nullptr, "OnMessage %s %s", Shown(client), Shown(message));
    }
    void OnObjectMessage(CGameObject* sender, IQVMessageReader* message) override {
        TestServerCall call = Named("OnObjectMessage");
        // The sender is a game object, not a client, so it goes into the general pointer and the
        // client field stays at its default.
        call.pointer = sender;
        call.message = message;
        Offer(call, nullptr, "OnObjectMessage %s %s", Shown(sender), Shown(message));
    }
    void PreStartWorld() override { Offer(Named("PreStartWorld"), nullptr, "PreStartWorld"); }
    void SRand(std::uint32_t seed) override {
        TestServerCall call = Named("SRand");
        call.number = seed;
        Offer(call, nullptr, "SRand %u", seed);
    }
    QVResult ProcessPacket(IQVMessageReader* message, std::uint32_t sender1, std::uint32_t sender2) override {
        TestServerCall call = Named("ProcessPacket");
        call.message = message;
        // The order matters to whoever reads the record: sender1 is word 0 and sender2 is word 1,
        // as in the text.
        call.words[0] = sender1;
        call.words[1] = sender2;
        // Unlike OnServerInitialized, this ignores what Offer returns: an answer left untouched
        // gives result 0.
        std::uintptr_t answer = 0;
        Offer(call, &answer, "ProcessPacket %s %u %u", Shown(message), sender1, sender2);
        return static_cast<QVResult>(answer);
    }
};

// This must stay above the registration, which takes its address: objects at namespace scope in
// one file are constructed in the order they are defined.
CTestServerShell g_shell;

// The registry ignores a null implementation: that module has no shell.
CImplementationRegistration g_shellRegistration(kVariant == kNoShell ? nullptr : &g_shell, kServerShellName,
                                                kVariant == kShellV3 ? 3 : kServerShellVersion);

}  // namespace

}  // namespace tsm
