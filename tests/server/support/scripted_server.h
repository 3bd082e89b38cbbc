// The test program's side of the test modules' script, registered as
// "ITestServerScript.Default" while it lives: it notes every call and hands
// it to the handler the test set for the call's operation, so a test decides
// what the game does, by calling engine operations itself if it likes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv_registry.h"
#include "tests/server/support/test_server_script.h"

class ScriptedServer final : public ITestServerScript {
public:
    // Answers with *result and returns true, or returns false for the
    // module's default.
    using Handler = std::function<bool(const TestServerCall& call, std::uintptr_t* result)>;

    struct Seen {
        std::string name;
        std::string label;
        void* object;
        CServerClient* client;
        void* pointer;
        double number;
    };

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    const char* GetClassName() const override { return "ScriptedServer"; }
    bool OnCall(const TestServerCall& call, std::uintptr_t* result) override;

    // The handler of the operation (any label); replaces an earlier one.
    void On(const std::string& name, Handler handler);
    // Answers every call of the operation with the value.
    void Answer(const std::string& name, std::uintptr_t value);

    const std::vector<Seen>& Calls() const { return calls_; }
    // The game objects of the calls of the operation, in order.
    std::vector<void*> ObjectsOf(const std::string& name) const;
    std::size_t CountOf(const std::string& name) const;

private:
    std::map<std::string, Handler> handlers_;
    std::vector<Seen> calls_;
    std::unique_ptr<CImplementationRegistration> registration_;
};
