// The recording client shell and instance handle of the test modules.
#include <cstring>
#include <string>

#include "qv_client_shell.h"
#include "qv_instance_handle.h"
#include "tests/client/modules/test_module.h"

namespace tcm {

namespace {

// What the module fills in when the script does not answer.
constexpr std::uint8_t kTestGuid[16] = {'t', 'e', 's', 't', ' ', 'c', 'l', 'i', 'e', 'n', 't', 0, 1, 2, 3, 4};

// Starts the description of a call that goes to the script. The callers fill in just the fields
// their call has; a new field needs no change here.
TestClientCall Named(const char* name) {
    TestClientCall call;
    call.name = name;
    return call;
}

TestClientCall ForObject(const char* name, CQVObject* object) {
    TestClientCall call = Named(name);
    call.object = object;
    return call;
}

// Joins the arguments with single spaces for the record. A null command gives no text, and a null
// argument gives an empty word but keeps its separator: "a", null, "b" becomes "a", two spaces,
// "b".
std::string Words(const QVParsedCommand* command) {
    std::string words;
    if (!command) return words;
    for (std::int32_t i = 0; i < command->argCount; ++i) {
        if (i > 0) words += ' ';
        words += command->args[i] ? command->args[i] : "";
    }
    return words;
}

// Each callback packs its arguments into a TestClientCall and hands it to Offer, which records the
// line first and then asks the script. Callbacks without a return value pass a null result and
// ignore whether the script answered; those with one use the answer only when Offer returns true.
// Tests can match the recorded lines as text, so changing a format string here can break them.
class CTestClientShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "CTestClientShell"; }

    void PreUpdate() override { Offer(Named("PreUpdate"), nullptr, "PreUpdate"); }
    void PostUpdate() override { Offer(Named("PostUpdate"), nullptr, "PostUpdate"); }
    void Update() override { Offer(Named("Update"), nullptr, "Update"); }
    void OnObjectRotate(CQVObject* object, bool jump, QVRotation* rotation) override {
        TestClientCall call = ForObject("OnObjectRotate", object);
        // This is the engine's own rotation, not a copy, so a script can read or change it in
        // place. The record shows only whether it was there.
        call.pointer = rotation;
        call.number = jump ? 1.0 : 0.0;
        Offer(call, nullptr, "OnObjectRotate %s %d %s", Shown(object), jump ? 1 : 0, Shown(rotation));
    }
    QVResult OnEngineInitialized(RenderMode* mode, QVGuid* guid) override {
        // Filled before the offer, so that a script can still replace the guid through
        // call.second.
        if (guid) std::memcpy(guid->bytes, kTestGuid, sizeof(kTestGuid));
        TestClientCall call = Named("OnEngineInitialized");
        call.pointer = mode;
        call.second = guid;
        std::uintptr_t answer = 0;
        // Two formats are needed because the first one reads the fields of mode, which may be
        // null.
        const bool answered = mode ? Offer(call, &answer, "OnEngineInitialized %u %u %u '%s' %u", mode->ScreenWidth,
                                           mode->ScreenHeight, mode->BitDepth, mode->DeviceName, mode->HardwareTnL)
                                   : Offer(call, &answer, "OnEngineInitialized null");
        // Without a script's answer the module reports QV_OK. The answer travels as an integer and
        // is cast back here, so a script must store a QVResult value in it.
        return answered ? static_cast<QVResult>(answer) : QV_OK;
    }
    void OnEngineTerm() override {
        // Offered before the file is written; in the other order the file would lack the
        // OnEngineTerm line. Calls that arrive after this one are not in the file.
        Offer(Named("OnEngineTerm"), nullptr, "OnEngineTerm");
        WriteRecordFile();
    }
    void OnEvent(std::uint32_t code, std::uint32_t value) override {
        TestClientCall call = Named("OnEvent");
        call.words[0] = code;
        call.words[1] = value;
        Offer(call, nullptr, "OnEvent %u %u", code, value);
    }
    void OnObjectTouch(CQVObject* object, CollisionInfo* touch, float force) override {
        TestClientCall call = ForObject("OnObjectTouch", object);
        call.pointer = touch;
        // The script gets the force as passed, while the record rounds it to three decimals:
        // 0.12345 is shown as 0.123.
        call.number = force;
        Offer(call, nullptr, "OnObjectTouch %s %s %.3f", Shown(object), Shown(touch), static_cast<double>(force));
    }
    void OnPlaySound(PlaySoundInfo* info) override {
        TestClientCall call = Named("OnPlaySound");
        call.pointer = info;
        // Here "null" stands for a missing info, not for a missing file name.
        Offer(call, nullptr, "OnPlaySound %s", info ? info->fileName : "null");
    }
    void OnSoundOcclusionHit(const QVSoundOcclusionHit* hit, float* occlusion, float* obstruction) override {
        TestClientCall call = Named("OnSoundOcclusionHit");
        // The call description holds plain pointers, hence the const_cast; a script should treat
        // the hit as read-only.
        call.pointer = const_cast<QVSoundOcclusionHit*>(hit);
        Offer(call, nullptr, "OnSoundOcclusionHit %s", Shown(hit));
        // Set after the offer and whatever the script answered, so the engine gets defined values.
        // The two outputs are not part of the call, so a script cannot choose them.
        if (occlusion) *occlusion = 0.0f;
        if (obstruction) *obstruction = 0.0f;
    }
    bool GetSoundFilterName(const QVVector& position, char* name) override {
        TestClientCall call = Named("GetSoundFilterName");
        // The script writes the filter's name into this buffer; without a script it stays as the
        // engine passed it. The position reaches the record only, rounded to one decimal.
        call.pointer = name;
        std::uintptr_t answer = 0;
        const bool answered = Offer(call, &answer, "GetSoundFilterName %.1f %.1f %.1f", static_cast<double>(position.x),
                                    static_cast<double>(position.y), static_cast<double>(position.z));
        // True takes both an answering script and a nonzero answer, so by default the module
        // reports no filter.
        return answered && answer != 0;
    }
    bool GetSoundFilterParamCount(const char* filterName, std::uint32_t* count) override {
        TestClientCall call = Named("GetSoundFilterParamCount");
        call.text = filterName;
        // The count is written by the script or not at all; this method leaves it alone when it
        // returns false.
        call.pointer = count;
        std::uintptr_t answer = 0;
        const bool answered = Offer(call, &answer, "GetSoundFilterParamCount %s", filterName ? filterName : "null");
        return answered && answer != 0;
    }
    bool GetSoundFilterParam(const char* filterName, std::uint32_t index, char* paramName, std::uint32_t size,
                             float* value) override {
        TestClientCall call = Named("GetSoundFilterParam");
        call.text = filterName;
        // The two outputs travel as pointer (the name) and second (the value). The size of the
        // name buffer is in words[1], and a script that writes the name has to keep within it.
        call.pointer = paramName;
        call.second = value;
        call.words[0] = index;
        call.words[1] = size;
        std::uintptr_t answer = 0;
        const bool answered =
            Offer(call, &answer, "GetSoundFilterParam %s %u %u", filterName ? filterName : "null", index, size);
        return answered && answer != 0;
    }
    void ProcessPacket(IQVMessageReader* message, std::uint32_t senderAddress, std::uint32_t senderPort) override {
        TestClientCall call = Named("ProcessPacket");
        // The message is passed on unread, so a script finds the reader where the engine left it.
        call.message = message;
        call.words[0] = senderAddress;
        call.words[1] = senderPort;
        Offer(call, nullptr, "ProcessPacket %s %u %u", Shown(message), senderAddress, senderPort);
    }
    void OnConsolePrint(QVConsolePrintRecord* record) override {
        TestClientCall call = Named("OnConsolePrint");
        call.pointer = record;
        // A null record gives "0 null"; a record without text keeps its level, so level 2 gives "2
        // null".
        Offer(call, nullptr, "OnConsolePrint %d %s", record ? record->level : 0,
              record && record->text ? record->text : "null");
    }
    void OnKeyUp(std::uint32_t key) override {
        TestClientCall call = Named("OnKeyUp");
        call.words[0] = key;
        Offer(call, nullptr, "OnKeyUp %u", key);
    }
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat) override {
        TestClientCall call = Named("OnKeyDown");
        call.words[0] = key;
        call.words[1] = repeat;
        Offer(call, nullptr, "OnKeyDown %u %u", key, repeat);
    }
    void OnModelKey(CQVObject* object, TrackerId tracker, QVParsedCommand* command) override {
        TestClientCall call = ForObject("OnModelKey", object);
        call.pointer = command;
        call.words[0] = tracker;
        // The string made by Words lives until the end of this statement, which is long enough for
        // Offer to format it. The script gets the command itself through pointer.
        Offer(call, nullptr, "OnModelKey %s %u %s", Shown(object), tracker, Words(command).c_str());
    }
    void OnEnterWorld() override { Offer(Named("OnEnterWorld"), nullptr, "OnEnterWorld"); }
    void OnExitWorld() override { Offer(Named("OnExitWorld"), nullptr, "OnExitWorld"); }
    void OnMessage(IQVMessageReader* message) override {
        TestClientCall call = Named("OnMessage");
        call.message = message;
        Offer(call, nullptr, "OnMessage %s", Shown(message));
    }
    void PreLoadWorld(const char* worldName) override {
        TestClientCall call = Named("PreLoadWorld");
        call.text = worldName;
        Offer(call, nullptr, "PreLoadWorld %s", worldName ? worldName : "null");
    }
    void OnObjectMove(CQVObject* object, bool jump, QVVector* position) override {
        // The script sees the object and the proposed position together, so a test can check that
        // the object has not moved yet when the game is told.
        TestClientCall call = ForObject("OnObjectMove", object);
        call.pointer = position;
        call.number = jump ? 1.0 : 0.0;
        Offer(call, nullptr, "OnObjectMove %s %d %s", Shown(object), jump ? 1 : 0, Shown(position));
    }
    void OnSFXMessage(CQVObject* object, IQVMessageReader* message) override {
        TestClientCall call = ForObject("OnSFXMessage", object);
        call.message = message;
        Offer(call, nullptr, "OnSFXMessage %s %s", Shown(object), Shown(message));
    }
    void OnObjectRemoved(CQVObject* object) override {
        Offer(ForObject("OnObjectRemoved", object), nullptr, "OnObjectRemoved %s", Shown(object));
    }
    void OnObjectAdded(CQVObject* object) override {
        Offer(ForObject("OnObjectAdded", object), nullptr, "OnObjectAdded %s", Shown(object));
    }
};

// Registered apart from the shell, so a module variant can leave it out while the shell keeps
// working.
class CTestInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CTestInstanceHandle"; }
    void SetInstanceHandle(LoadedModule* module) override {
        TestClientCall call = Named("SetInstanceHandle");
        call.pointer = module;
        Offer(call, nullptr, "SetInstanceHandle %s", module ? "module" : "null");
    }
};

// Defined ahead of its registration because objects in one source file are constructed in order of
// definition: the shell is complete when it is registered.
CTestClientShell g_shell;
QV_REGISTER_IMPL(g_shell, kClientShellName, kClientShellVersion);

// Exists in both variants; only the pointer handed to the registration below differs.
CTestInstanceHandle g_instanceHandle;
// The registry ignores a null implementation: that module has no handle receiver.
CImplementationRegistration g_instanceHandleRegistration(kVariant == kNoInstanceHandle ? nullptr : &g_instanceHandle,
                                                         kInstanceHandleClientName, kInstanceHandleClientVersion);

}  // namespace

}  // namespace tcm
