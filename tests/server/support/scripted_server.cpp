/*
 * A call from a module is first noted, then passed to the handler stored under its operation name;
 * false from here, whether no handler exists or the handler declined, leaves the module to its
 * default. The counting and listing methods read the same notes, so they include unhandled calls.
 */
#include "tests/server/support/scripted_server.h"

ScriptedServer::ScriptedServer()
    : registration_(std::make_unique<CImplementationRegistration>(this, kTestServerScriptName,
                                                                  kTestServerScriptVersion)) {}

ScriptedServer::~ScriptedServer() { registration_.reset(); }

bool ScriptedServer::OnCall(const TestServerCall& call, std::uintptr_t* result) {
    // Noted before the handler runs, so calls that the handler itself provokes come after the one
    // that caused them.
    calls_.push_back({call.name, call.label, call.object, call.client, call.pointer, call.number});
    const auto handler = handlers_.find(call.name);
    return handler != handlers_.end() && handler->second(call, result);
}

void ScriptedServer::On(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

void ScriptedServer::Answer(const std::string& name, std::uintptr_t value) {
    // The value is captured by copy, so it outlives this call.
    On(name, [value](const TestServerCall&, std::uintptr_t* result) {
        *result = value;
        return true;
    });
}

std::vector<void*> ScriptedServer::ObjectsOf(const std::string& name) const {
    std::vector<void*> objects;
    for (const Seen& seen : calls_) {
        if (seen.name == name) objects.push_back(seen.object);
    }
    return objects;
}

std::size_t ScriptedServer::CountOf(const std::string& name) const {
    std::size_t count = 0;
    for (const Seen& seen : calls_) count += seen.name == name ? 1 : 0;
    return count;
}
