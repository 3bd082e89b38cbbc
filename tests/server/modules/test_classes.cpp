// The classes of the test modules. Their game objects record every
// operation the engine runs on them and hand it to the script, labelled by
// the type that built them: a child class without a construct function of
// its own is built by its ancestor's, and so records under that label.
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/base/object_types.h"
#include "qv_game_object.h"
#include "qv_object_create_info.h"
#include "tests/server/modules/test_module.h"

namespace tsm {

namespace {

// Supplies the module's class list, whole or deliberately broken, and the game objects built from
// it. Classes picks a list by kVariant, and ObjectDLLSetup hands it to the engine. The objects are
// TestObject instances, whose overrides turn each engine call into a TestServerCall and a text
// line and pass both to Offer. The label arrays serve as template arguments and as identities, so
// labels are compared by address.
constexpr char kLight[] = "Light";
constexpr char kDoor[] = "Door";
constexpr char kLift[] = "Lift";
constexpr char kPlayerStart[] = "PlayerStart";
constexpr char kPickup[] = "Pickup";

// Cuts a name that does not fit and still ends it with a zero. The "%s" format keeps percent signs
// in the name from being read as conversions.
void CopyName(char (&to)[kObjectCreateNameChars], const char* from) { std::snprintf(to, sizeof(to), "%s", from); }

// The classes of the sample world's server part make their objects from
// its properties, as the sample game does: the light where it shines, the
// door and lift on the world models of their names, the player start and
// the pickup where they are.
void FillFromProperties(const char* label, ObjectCreateInfo& info) {
    const ObjectPropList& props = info.props;
    // The current value is passed as the default, so a missing property leaves the position or
    // rotation as it was.
    info.pos = props.GetVector("Pos", info.pos);
    info.rotation = props.GetRotation("Rotation", info.rotation);
    // These compare addresses, not text, which works because each label is one array passed
    // through unchanged. A player start matches no branch and so gets only its position and
    // rotation.
    if (label == kLight) {
        info.objectType = OBJTYPE_LIGHT;
    } else if (label == kDoor || label == kLift) {
        info.objectType = OBJTYPE_WORLDMODEL;
        info.flags = kFlagSolid | 0x1;
        CopyName(info.name, props.GetText("Name"));
    } else if (label == kPickup) {
        info.objectType = OBJTYPE_MODEL;
        info.flags = 0x1;
        CopyName(info.fileName, props.GetText("Filename"));
    }
}

// Keep this list in step with the branches above: a label missing here never reaches
// FillFromProperties, whatever branch it has there.
bool FillsFromProperties(const char* label) {
    return label == kLight || label == kDoor || label == kLift || label == kPlayerStart || label == kPickup;
}

constexpr float kCreatedFromSavedGame = 3.0f;

// The label must be an array with static storage, since a string literal cannot be a template
// argument here. Each label makes its own type, and classes that share a label can't be told apart
// in the record.
template <const char* kLabel>
class TestObject final : public CGameObject {
public:
    TestObject() { Send("construct", nullptr, "%s.construct", kLabel); }
    ~TestObject() { Send("destruct", nullptr, "%s.destruct", kLabel); }

    void OnMessage(std::uint32_t id, void* data, float value) override {
        TestServerCall call = Call("OnMessage");
        call.pointer = data;
        call.words[0] = id;
        call.number = value;
        Offer(call, nullptr, "%s.OnMessage %u %s %.1f", kLabel, id, Shown(data), static_cast<double>(value));
    }
    void OnUpdate() override { Send("OnUpdate", nullptr, "%s.OnUpdate", kLabel); }
    void OnTouch(CQVObject* other, float force) override {
        WithNumber("OnTouch", other, force, "%s.OnTouch %s %.1f", kLabel, Shown(other), static_cast<double>(force));
    }
    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override {
        // A saved game's create info is whole already; it has no properties.
        if (info && FillsFromProperties(kLabel) && creationKind != kCreatedFromSavedGame) {
            // The info is filled before the call is offered, so the script sees the finished
            // values and can still change them through the pointer.
            FillFromProperties(kLabel, *info);
        }
        TestServerCall call = Call("OnPreCreate");
        call.pointer = info;
        call.number = creationKind;
        // The engine gets 1 unless the script writes another answer.
        std::uintptr_t answer = 1;
        Offer(call, &answer, "%s.OnPreCreate %s %.1f", kLabel, Shown(info), static_cast<double>(creationKind));
        return static_cast<std::uint32_t>(answer);
    }
    void OnCreated(ObjectPropList* properties, float creationKind) override {
        WithNumber("OnCreated", properties, creationKind, "%s.OnCreated %s %.1f", kLabel, Shown(properties),
                   static_cast<double>(creationKind));
    }
    void OnCrushed(CQVObject* pusher) override {
        Send("OnCrushed", pusher, "%s.OnCrushed %s", kLabel, Shown(pusher));
    }
    void OnCarry(CQVObject* carried, QVVector* acceleration) override {
        TestServerCall call = Call("OnCarry");
        // The script gets the acceleration as its pointer; the carried object shows up only in the
        // recorded line, as set or null.
        call.pointer = acceleration;
        Send(call, "%s.OnCarry %s %s", kLabel, Shown(carried), Shown(acceleration));
    }
    void OnLinkBroken(CQVObject* other) override {
        Send("OnLinkBroken", other, "%s.OnLinkBroken %s", kLabel, Shown(other));
    }
    void OnParentGone(CQVObject* parent) override {
        Send("OnParentGone", parent, "%s.OnParentGone %s", kLabel, Shown(parent));
    }
    void OnLoadGameData(IQVMessageReader* message, float gameFlags) override {
        Read("OnLoadGameData", message, gameFlags);
    }
    void OnSaveGameData(IQVMessageWriter* message, float gameFlags) override {
        WithNumber("OnSaveGameData", message, gameFlags, "%s.OnSaveGameData %s %.1f", kLabel, Shown(message),
                   static_cast<double>(gameFlags));
    }
    void OnLoadEffectMessage(IQVMessageReader* message, float gameFlags) override {
        Read("OnLoadEffectMessage", message, gameFlags);
    }
    void OnSaveEffectMessage(IQVMessageWriter* message, float gameFlags) override {
        WithNumber("OnSaveEffectMessage", message, gameFlags, "%s.OnSaveEffectMessage %s %.1f", kLabel,
                   Shown(message), static_cast<double>(gameFlags));
    }
    void OnActivated() override { Send("OnActivated", nullptr, "%s.OnActivated", kLabel); }
    void OnDeactivated() override { Send("OnDeactivated", nullptr, "%s.OnDeactivated", kLabel); }
    void OnFirstUpdate() override { Send("OnFirstUpdate", nullptr, "%s.OnFirstUpdate", kLabel); }

private:
    // Fills in what every call shares. The object pointer lets a script tell apart instances that
    // carry the same label.
    TestServerCall Call(const char* name) {
        TestServerCall call;
        call.name = name;
        call.label = kLabel;
        call.object = this;
        return call;
    }
    template <class... Args>
    void Send(TestServerCall call, const char* format, Args... arguments) {
        // With a null result, Offer gives the script a scratch place to write, so an answer to
        // these calls is dropped.
        Offer(call, nullptr, format, arguments...);
    }
    template <class... Args>
    void Send(const char* name, void* pointer, const char* format, Args... arguments) {
        TestServerCall call = Call(name);
        call.pointer = pointer;
        Offer(call, nullptr, format, arguments...);
    }
    template <class... Args>
    void WithNumber(const char* name, void* pointer, float number, const char* format, Args... arguments) {
        TestServerCall call = Call(name);
        call.pointer = pointer;
        call.number = number;
        Offer(call, nullptr, format, arguments...);
    }
    void Read(const char* name, IQVMessageReader* message, float gameFlags) {
        TestServerCall call = Call(name);
        // Readers travel in call.message, not in call.pointer, so a script can read from them
        // without a cast.
        call.message = message;
        call.number = gameFlags;
        Offer(call, nullptr, "%s.%s %s %.1f", kLabel, name, Shown(message), static_cast<double>(gameFlags));
    }
};

constexpr char kBase[] = "Base";
constexpr char kNotFromWorld[] = "NotFromWorld";
constexpr char kMainWorld[] = "MainWorld";
constexpr char kCrate[] = "Crate";
constexpr char kCrateLower[] = "crate";
constexpr char kPadded[] = "Padded";

using BaseObject = TestObject<kBase>;
using PaddedObject = TestObject<kPadded>;

// A class built by its ancestor's construct function, larger than its type.
constexpr ClassDef Inheriting(const char* name, ClassDef* parent, std::uint32_t extraBytes,
                              std::uint32_t classFlags = 0) {
    // The size counts from BaseObject, not from the parent: Child has 16 extra bytes and
    // Grandchild 32, so Grandchild is 16 larger than Child. Extra bytes must not be negative in
    // effect, as Base's function builds a whole BaseObject in this memory.
    return ClassDef{name,    0,       parent, classFlags, nullptr, nullptr, {0, 0},
                    0,       nullptr, static_cast<std::uint32_t>(sizeof(BaseObject)) + extraBytes,
                    {nullptr, nullptr}};
}

// Property descriptions, so objects can be made from a property text; the
// child's own come first, its ancestor's are found after them.
ClassPropertyDef g_baseProps[] = {
    {"Speed", 0, kPropReal, 0, {}},
    {"Label", 0, kPropString, 0, {}},
    {"Count", 0, kPropInt, 0, {}},
};
ClassPropertyDef g_childProps[] = {
    {"Facing", 0, kPropRotation, 0, {}},
    {"Offset", 0, kPropVector, 0, {}},
    {"Lit", 0, kPropBool, 0, {}},
};

ClassDef g_base = qv_MakeClassDef<BaseObject>("Base", nullptr, 0, g_baseProps, 3);
// Works on a copy and returns it, so a definition from Inheriting can gain properties inside a
// static initializer. The count must match the array.
ClassDef WithProperties(ClassDef def, ClassPropertyDef* properties, std::uint32_t count) {
    def.properties = properties;
    def.propertyCount = count;
    return def;
}
ClassDef g_child = WithProperties(Inheriting("Child", &g_base, 16), g_childProps, 3);
ClassDef g_grandchild = Inheriting("Grandchild", &g_child, 32);
ClassDef g_notFromWorld = qv_MakeClassDef<TestObject<kNotFromWorld>>("NotFromWorld", nullptr, kClassFlagNotFromWorld);
ClassDef g_neverSaved = Inheriting("NeverSaved", &g_base, 0, kClassFlagNeverSaved);
ClassDef g_mainWorld = qv_MakeClassDef<TestObject<kMainWorld>>("MainWorld");
ClassDef g_crate = qv_MakeClassDef<TestObject<kCrate>>("Crate");
// Differs from the class above only in case; its own label shows in the record which of the two
// was built.
ClassDef g_crateLower = qv_MakeClassDef<TestObject<kCrateLower>>("crate");
// The three padded classes share one type, so their objects all record as "Padded".
ClassDef g_padded33 = qv_MakeClassDef<PaddedObject>("NameOf33Characters_______________");
ClassDef g_padded34 = qv_MakeClassDef<PaddedObject>("NameOf34Characters________________");
ClassDef g_padded35 = qv_MakeClassDef<PaddedObject>("NameOf35Characters_________________");

ClassDef g_light = qv_MakeClassDef<TestObject<kLight>>("Light");
ClassDef g_door = qv_MakeClassDef<TestObject<kDoor>>("Door");
ClassDef g_lift = qv_MakeClassDef<TestObject<kLift>>("Lift");
ClassDef g_playerStart = qv_MakeClassDef<TestObject<kPlayerStart>>("PlayerStart");
ClassDef g_pickup = qv_MakeClassDef<TestObject<kPickup>>("Pickup");

// A base of other classes only: no construct function anywhere up its chain.
ClassDef g_abstract = Inheriting("Abstract", nullptr, 0);

// The grandchild comes first, so its functions are found two levels up.
ClassDef* g_recording[] = {&g_grandchild, &g_child,    &g_base,       &g_notFromWorld, &g_neverSaved,
                           &g_mainWorld,  &g_crate,    &g_crateLower, &g_padded33,     &g_padded34,
                           &g_padded35,   &g_abstract, &g_light,      &g_door,         &g_lift,
                           &g_playerStart, &g_pickup};

// Broken lists.
ClassDef g_loopA = Inheriting("LoopA", nullptr, 0);
// Only half of the loop is made here. Classes closes it, so the parent chain stays finite in the
// other variants.
ClassDef g_loopB = Inheriting("LoopB", &g_loopA, 0);
ClassDef* g_loop[] = {&g_base, &g_loopA, &g_loopB};
ClassDef* g_nullEntry[] = {&g_base, nullptr};
// Written out in full because Inheriting cannot give a size below that of BaseObject.
ClassDef g_small = {"Small", 0, nullptr, 0, nullptr, nullptr, {0, 0}, 0, nullptr, 8, {nullptr, nullptr}};
ClassDef* g_tooSmall[] = {&g_base, &g_small};
// Longer than a lookup key may be.
const std::string g_longName(70000, 'L');
// Keeps a pointer into g_longName, which must therefore be declared first and stay unchanged.
ClassDef g_long = Inheriting(g_longName.c_str(), &g_base, 0);
ClassDef* g_longNamed[] = {&g_base, &g_long};

// Takes the count from the array's type, so an entry added to a list is counted without further
// edits.
template <std::size_t N>
ClassDef** List(ClassDef* (&list)[N], std::uint32_t* count) {
    *count = static_cast<std::uint32_t>(N);
    return list;
}

}  // namespace

ClassDef** Classes(std::uint32_t* count) {
    switch (kVariant) {
        case kNoClasses:
            *count = 0;
            return nullptr;
        // A count of 3 with a null array: the count alone does not prove there is a list to read.
        case kNoArray:
            *count = 3;
            return nullptr;
        case kTooMany:
            // List writes the true count, 17, which is then replaced by 65536, one more than 16
            // bits can hold. Only 17 entries exist, so the count has to be refused before the list
            // is walked.
            List(g_recording, count);
            *count = 0x10000;
            return g_recording;
        case kLoop:
            // Now LoopA leads to LoopB and back, so a walk up the parents finds no null end.
            g_loopA.parent = &g_loopB;
            return List(g_loop, count);
        case kNullEntry:
            return List(g_nullEntry, count);
        case kTooSmall:
            return List(g_tooSmall, count);
        case kLongName:
            return List(g_longNamed, count);
        // Also serves the variants that differ outside the class list, such as kNoSetup and
        // kInitFails.
        default:
            return List(g_recording, count);
    }
}

}  // namespace tsm
