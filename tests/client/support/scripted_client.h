// The test program's side of the test client modules' script, registered as
// "ITestClientScript.Default" while it lives: it notes every call and hands
// it to the handler the test set for the call's operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv_registry.h"
#include "tests/client/support/test_client_script.h"

class ScriptedClient final : public ITestClientScript {
public:
    using Handler = std::function<bool(const TestClientCall& call, std::uintptr_t* result)>;

    struct Seen {
        std::string name;
        CQVObject* object;
        std::uint32_t words[2];
        double number;
    };

    ScriptedClient() : registration_(std::make_unique<CImplementationRegistration>(this, kTestClientScriptName,
                                                                                     kTestClientScriptVersion)) {}
    ~ScriptedClient() { registration_.reset(); }
    ScriptedClient(const ScriptedClient&) = delete;
    ScriptedClient& operator=(const ScriptedClient&) = delete;

    const char* GetClassName() const override { return "ScriptedClient"; }
    bool OnCall(const TestClientCall& call, std::uintptr_t* result) override {
        // Console prints come from every corner (and thread) of the engine;
        // a test that wants them sets a handler.
        const std::string name = call.name;
        const auto found = handlers_.find(name);
        if (name != "OnConsolePrint") calls_.push_back({name, call.object, {call.words[0], call.words[1]}, call.number});
        return found != handlers_.end() && found->second(call, result);
    }

    // The handler of the operation; replaces an earlier one.
    void On(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
    void Answer(const std::string& name, std::uintptr_t value) {
        On(name, [value](const TestClientCall&, std::uintptr_t* result) {
            *result = value;
            return true;
        });
    }

    // Every call but the console prints, in order.
    const std::vector<Seen>& Calls() const { return calls_; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Seen& seen : calls_) names.push_back(seen.name);
        return names;
    }
    std::size_t CountOf(const std::string& name) const {
        std::size_t count = 0;
        for (const Seen& seen : calls_) count += seen.name == name ? 1 : 0;
        return count;
    }
    void Clear() { calls_.clear(); }

private:
    std::map<std::string, Handler> handlers_;
    std::vector<Seen> calls_;
    std::unique_ptr<CImplementationRegistration> registration_;
};
