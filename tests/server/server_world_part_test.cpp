// The objects of a world's server part: what each record makes, which
// records make nothing, and which files are refused as damaged, read from
// streams that know their length and from streams that do not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/memory/node_pool.h"
#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "qv_game_object.h"
#include "qv_loading_progress.h"
#include "qv_registry.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_world_file.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/world/server_world_writer.h"

namespace {

// Gives this file its own g_pProgress, filled through the interface registry. It can be null when
// nothing registered, so the progress test checks it before use.
QV_HOLDER(IQVLoadingProgress, g_pProgress, kQVLoadingProgressName, kQVLoadingProgressVersion);

using Prop = ServerPropDesc;

// A property as the game read it, in words.
std::string Shown(const ObjectProperty& prop) {
    // Large enough for the texts used here; snprintf would cut a longer one instead of overrunning
    // the buffer.
    char text[160];
    switch (prop.type) {
        case kPropVector:
        case kPropColour:
            // Vectors and colours share the same three floats, so the type number in front is what
            // tells them apart: "1:1 2 3" against "2:4 5 6". %g keeps six significant digits, so
            // 0.6f reads "0.6" although the float is not exact.
            std::snprintf(text, sizeof(text), "%u:%g %g %g", prop.type, prop.vector.x, prop.vector.y, prop.vector.z);
            break;
        case kPropRotation:
            std::snprintf(text, sizeof(text), "6:%g %g %g %g", prop.rotation.x, prop.rotation.y, prop.rotation.z,
                          prop.rotation.w);
            break;
        case kPropReal:
            std::snprintf(text, sizeof(text), "3:%g", prop.realValue);
            break;
        case kPropBool:
            std::snprintf(text, sizeof(text), "4:%d", prop.boolValue);
            break;
        case kPropInt:
            std::snprintf(text, sizeof(text), "5:%d", prop.intValue);
            break;
        default:
            // Types 0, 7 and 8 all carry text and end up here, each with its own number in front,
            // as in "7:7" and "8:8".
            std::snprintf(text, sizeof(text), "%u:%s", prop.type, prop.GetText());
            break;
    }
    return text;
}

using PropMap = std::map<std::string, std::string>;

// Used for both sides of the comparison: what a case expects and what the OnCreated handler saw.
// The properties are words keyed by name, so the order in the record plays no part.
struct Made {
    std::string label;
    PropMap props;
};

ServerWorldDesc Part(std::vector<ServerObjectDesc> objects) {
    ServerWorldDesc world;
    world.objects = std::move(objects);
    return world;
}

// The last two members stay empty here. Cases that need a record to lie about itself set
// propertyCount or dataSize afterwards.
ServerObjectDesc Object(const std::string& className, std::vector<ServerPropDesc> props = {}) {
    return ServerObjectDesc{className, std::move(props), {}, {}};
}

// Works on its own copy, so one sample property can be damaged in several ways without the cases
// affecting each other.
ServerPropDesc Damaged(ServerPropDesc prop, ServerPropDamage damage) {
    prop.damage = damage;
    return prop;
}

struct PartCase {
    const char* name;
    ServerWorldDesc part;
    // False means the file is refused. That does not imply an empty made list, since objects
    // created before the damage was reached stay in the world.
    bool loads;
    // The objects made, in order, with their properties (only the first is
    // compared when props is not empty).
    std::vector<Made> made;
    // Text that must be printed during the load. Null is a check too: then no line containing
    // "LoadObjects" may appear.
    const char* print;
};

// GoogleTest finds this by argument lookup and shows the case name in place of a dump of the
// struct's bytes.
void PrintTo(const PartCase& c, std::ostream* out) { *out << c.name; }

const std::string kLongText = "a text of more than sixteen bytes";
// Exactly 31 characters. With "A" or "B" added the names have 32 and differ only in the last, so
// once cut they become one name and the later value, 2, wins.
const std::string kName31 = "Name_of_thirty_one_characters__";

std::vector<PartCase> Cases() {
    ServerObjectDesc everyType = Object(
        "Crate", {Prop::Text("Name", "crate one"), Prop::Text("Long", kLongText), Prop::Text("Seven", "7", kPropText7),
                  Prop::Text("Eight", "8", kPropText8), Prop::Vector("Pos", {1, 2, 3}), Prop::Colour("Tint", {4, 5, 6}),
                  Prop::Real("Mass", 2.5f), Prop::Bool("Open", true), Prop::Int("Count", -7),
                  Prop::Rotation("Turn", {0, 0.6f, 0, 0.8f})});
    // The number before each colon is the property type as Shown writes it, so a value read under
    // the wrong type fails even if its text is the same.
    const PropMap everyTypeSeen = {{"Count", "5:-7"},       {"Eight", "8:8"},        {"Long", "0:" + kLongText},
                                   {"Mass", "3:2.5"},       {"Name", "0:crate one"}, {"Open", "4:1"},
                                   {"Pos", "1:1 2 3"},      {"Seven", "7:7"},        {"Tint", "2:4 5 6"},
                                   {"Turn", "6:0 0.6 0 0.8"}};
    ServerWorldDesc otherTag = Part({Object("Crate")});
    // A tag or version the loader does not accept stops it before the first record, so both cases
    // expect no objects although the part holds a valid crate.
    otherTag.tag = 0x58444C57;
    ServerWorldDesc otherVersion = Part({Object("Crate")});
    otherVersion.version = 112;
    ServerObjectDesc countPastEnd = Object("Crate", {Prop::Int("A", 1)});
    // Claims two properties where one is written, so reading the second would leave the record's
    // data. The size case below does the same with 100 bytes claimed for a single int.
    countPastEnd.propertyCount = 2;
    ServerObjectDesc sizePastEnd = Object("Crate", {Prop::Int("A", 1)});
    sizePastEnd.dataSize = 100;
    ServerWorldDesc objectsPastEnd = Part({Object("Crate")});
    // The one real record is read and its crate made before the second turns out to be absent. The
    // case therefore expects a refusal and one object.
    objectsPastEnd.objectCount = 2;
    const Prop anyText = Prop::Text("Name", "x");
    const Prop anyVector = Prop::Vector("Pos", {1, 2, 3});
    // Puts an intact Base in front of the damaged record. Each of these cases thereby shows that
    // the earlier object is made, the damaged one is not, and the load fails.
    const auto damaged = [&](const char* name, ServerObjectDesc object) {
        return PartCase{name, Part({Object("Base"), std::move(object)}), false, {{"Base", {}}}, nullptr};
    };

    // Each entry gives the name, the part, whether it loads, the objects made and the expected
    // print. In the case of a name given twice, Size is 1, then a text, then 4.0, and one entry
    // "3:4" remains, so a later value replaces the type as well. Records of a class that cannot be
    // made are still checked for damage.
    return {
        {"every type", Part({everyType}), true, {{"Crate", everyTypeSeen}}, nullptr},
        {"another tag", otherTag, false, {}, nullptr},
        {"another version", otherVersion, false, {}, nullptr},
        {"no objects", Part({}), true, {}, nullptr},
        {"a type above 8 is skipped",
         Part({Object("Crate", {Prop::Raw("Odd", 9, 5), Prop::Int("Kept", 3), Prop::Raw("Odder", 0xFFFF, 0)})}),
         true,
         {{"Crate", {{"Kept", "5:3"}}}},
         nullptr},
        {"a name twice keeps the later value",
         Part({Object("Crate", {Prop::Int("Size", 1), Prop::Text("Size", kLongText), Prop::Real("Size", 4)})}),
         true,
         {{"Crate", {{"Size", "3:4"}}}},
         nullptr},
        {"names past 31 characters meet",
         Part({Object("Crate", {Prop::Int(kName31 + "A", 1), Prop::Int(kName31 + "B", 2)})}),
         true,
         {{"Crate", {{kName31, "5:2"}}}},
         nullptr},
        {"a class not from the world is skipped silently",
         Part({Object("NotFromWorld", {Prop::Int("A", 1)}), Object("Crate")}),
         true,
         {{"Crate", {}}},
         nullptr},
        {"a missing class is passed over", Part({Object("Nobody", {anyText}), Object("Crate")}), true, {{"Crate", {}}},
         "LoadObjects - Server is missing class Nobody"},
        damaged("a name outside the block", Object("Crate", {Damaged(anyText, ServerPropDamage::kNameOutside)})),
        damaged("a text outside the block", Object("Crate", {Damaged(anyText, ServerPropDamage::kValueOutside)})),
        damaged("floats outside the block", Object("Crate", {Damaged(anyVector, ServerPropDamage::kValueOutside)})),
        damaged("floats cut by the block's end", Object("Crate", {Damaged(anyVector, ServerPropDamage::kFloatsCut)})),
        damaged("a name without its end", Object("Crate", {Damaged(anyText, ServerPropDamage::kNameUnterminated)})),
        damaged("a text without its end", Object("Crate", {Damaged(anyText, ServerPropDamage::kTextUnterminated)})),
        damaged("a property count past the end", countPastEnd),
        damaged("a data size past the end", sizePastEnd),
        {"an object count past the end", objectsPastEnd, false, {{"Crate", {}}}, nullptr},
        // A damaged file is refused whichever classes the module has.
        {"damage in a record of a missing class",
         Part({Object("Nobody", {Damaged(anyText, ServerPropDamage::kNameOutside)}), Object("Crate")}), false, {},
         "LoadObjects - Server is missing class Nobody"},
    };
}

class ServerWorldPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.StartRunningWorld(test_modules::kRecording), QV_OK);
        server = harness.Server();
        // Registered after the world is running, so the main world's own creation is not recorded.
        // The handler turns the properties into strings during the call and keeps no pointer into
        // the list.
        script.On("OnCreated", [this](const TestServerCall& call, std::uintptr_t*) {
            Made made{call.label, {}};
            const auto* const props = static_cast<const ObjectPropList*>(call.pointer);
            // The call may come without a property list, and the test on props then ends the loop
            // at once.
            for (std::uint32_t i = 0; props && i < props->Count(); ++i) {
                const ObjectPropEntry* const entry = props->EntryAt(i);
                // The map would hide a name listed twice. The Find check below would not: Find
                // returns one address per name, so a second entry with that name would fail it.
                made.props[entry->name] = Shown(entry->prop);
                // The module's lookup finds what the list holds.
                EXPECT_EQ(props->Find(entry->name), &entry->prop);
            }
            // Objects from the world file arrive with the number 1. Any other value changes the
            // label, so the comparison with the expected class name fails.
            if (call.number != 1.0) made.label += " (not from the world)";
            this->made.push_back(made);
            return false;
        });
    }

    bool Load(const std::vector<std::uint8_t>& bytes, bool knownLength) {
        IInStream* stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
        // Wraps the same memory stream but hides its length, so the loader has to notice the end
        // while reading instead of checking sizes up front.
        LengthlessInStream lengthless(*stream);
        const bool loaded = sm_LoadServerWorldFile(knownLength ? *stream : static_cast<IInStream&>(lengthless));
        // Released only after the load has returned, as the wrapper reads through this stream.
        SafeReleaseStream(&stream);
        return loaded;
    }

    // Game objects made and not yet given back.
    std::size_t Held() const { return script.CountOf("construct") - script.CountOf("destruct"); }
    // Objects of the part's classes in the world (the main world is not).
    std::uint32_t PartObjects() const { return server->GetObjectList().count - 1; }

    // Members are destroyed in reverse order, so the script goes before the harness whose server
    // it listens to.
    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    std::vector<Made> made;
};

// Adds the case parameter to the fixture, so the table and the single tests below share the same
// setup and helpers.
class ServerWorldPartTable : public ServerWorldPartTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(ServerWorldPartTable, MakesWhatTheRecordsSay) {
    const PartCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = WriteServerWorldFile(c.part);
    // The same bytes are loaded twice and must give the same result, so bounds checks may not rely
    // on a known stream length.
    for (const bool knownLength : {true, false}) {
        SCOPED_TRACE(knownLength ? "a stream with its length" : "a stream without a length");
        made.clear();
        // The running world already holds game objects of its own, so only the growth from here on
        // is compared.
        const std::size_t held = Held();
        PrintCapture prints;
        EXPECT_EQ(Load(bytes, knownLength), c.loads);
        // Must stop the test on a mismatch, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(made.size(), c.made.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].label, c.made[i].label);
            // An empty expected map means "not compared", not "no properties". A case that cares
            // about properties has to name at least one.
            if (!c.made[i].props.empty()) {
                EXPECT_EQ(made[i].props, c.made[i].props);
            }
        }
        // Nothing but what was made keeps a game object.
        EXPECT_EQ(Held() - held, c.made.size());
        // Holds for refused files too: what was made before the damage remains in the world, and
        // cleaning up is left to the caller.
        EXPECT_EQ(PartObjects(), c.made.size());
        EXPECT_EQ(prints.Contains("LoadObjects"), c.print != nullptr);
        if (c.print) {
            EXPECT_TRUE(prints.Contains(c.print)) << c.print;
        }
        // This also removes the main world, which SetupWorld then brings back. PartObjects
        // subtracts one for it, so without that call the second pass would count one too few, and
        // an empty list would wrap around.
        server->RemoveAllObjects();
        server->SetupWorld();
    }
}

// Without a name generator the tests are numbered by their position in Cases(), so inserting a
// case shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(ServerWorldPart, ServerWorldPartTable, ::testing::ValuesIn(Cases()));

TEST_F(ServerWorldPartTest, ARefusedObjectGoesBackToItsPool) {
    ClassData* const crate = server->GetClassMgr().FindClass("Crate");
    ASSERT_NE(crate, nullptr);
    const std::uint32_t free = PoolGetNumFree(&crate->pool);
    const std::uint32_t total = PoolGetNumTotal(&crate->pool);
    // Answering 0 to the pre-create refuses the object. By then the game object has been
    // constructed, so it has to be destructed and handed back.
    script.Answer("OnPreCreate", 0);
    const std::size_t held = Held();
    const std::size_t constructed = script.CountOf("construct");
    // A refusal by the game is not damage, so the file still loads; it just leaves no object and
    // no OnCreated call.
    EXPECT_TRUE(Load(WriteServerWorldFile(Part({Object("Crate", {Prop::Text("Name", kLongText)})})), true));
    EXPECT_EQ(PartObjects(), 0u);
    EXPECT_EQ(script.CountOf("construct"), constructed + 1);
    EXPECT_EQ(Held(), held);
    // Compares the objects in use, total minus free, because the pool may grow during the load. If
    // it went from 8 to 16 with none in use, the free count would change but the difference would
    // stay 0.
    EXPECT_EQ(PoolGetNumTotal(&crate->pool) - PoolGetNumFree(&crate->pool), total - free);
    EXPECT_TRUE(made.empty());
}

// The pre-create sees the properties and fills the create info from them.
TEST_F(ServerWorldPartTest, ThePreCreateReadsThePropertiesItFillsTheObjectFrom) {
    script.On("OnPreCreate", [](const TestServerCall& call, std::uintptr_t*) {
        auto* const info = static_cast<ObjectCreateInfo*>(call.pointer);
        EXPECT_EQ(call.number, 1.0);
        // Nothing else in this test sets the position, so finding (10, 20, 30) on the engine
        // object shows that the properties were ready before this call and the info was used after
        // it.
        info->pos = info->props.GetVector("Pos");
        std::snprintf(info->name, sizeof(info->name), "%s", info->props.GetText("Name"));
        return false;
    });
    ASSERT_TRUE(Load(WriteServerWorldFile(Part({Object(
                         "Crate", {Prop::Text("Name", "first crate"), Prop::Vector("Pos", {10, 20, 30})})})),
                     true));
    // The first entry in the object list is the part's crate, not the main world, although the
    // main world was there earlier.
    const CServerObjData* const data = server->GetObjectList().First();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->engineObject->pos, QVVector(10, 20, 30));
    EXPECT_EQ(ServerHarness::FindNamed(*server, "first crate"), data->engineObject);
}

// Loading progress of the objects: 0 at the first, 1 at the end, also for
// a part of one object.
TEST_F(ServerWorldPartTest, ProgressOfOneObjectIsZeroThenOne) {
    ASSERT_NE(g_pProgress, nullptr);
    // The callback captures nothing, so it can reach this list only because it is static. It is
    // cleared next since a static keeps its entries when the test is repeated in one process.
    static std::vector<std::pair<std::uint32_t, float>> reports;
    reports.clear();
    g_pProgress->SetCallback([](std::uint32_t stage, float fraction, void*) { reports.emplace_back(stage, fraction); },
                             nullptr);
    EXPECT_TRUE(Load(WriteServerWorldFile(Part({Object("Crate")})), true));
    EXPECT_TRUE(Load(WriteServerWorldFile(Part({Object("Crate"), Object("Crate"), Object("Crate")})), true));
    // Takes the callback off again before the comparison, so later loads in the same process do
    // not add to the list.
    g_pProgress->SetCallback(nullptr, nullptr);
    // Two reports for each load: the part of three crates gives the same 0 and 1 as the part of
    // one, with nothing for the objects between.
    const std::vector<std::pair<std::uint32_t, float>> expected = {
        {kProgressStageServerObjects, 0.0f}, {kProgressStageServerObjects, 1.0f},
        {kProgressStageServerObjects, 0.0f}, {kProgressStageServerObjects, 1.0f}};
    EXPECT_EQ(reports, expected);
}

}  // namespace
