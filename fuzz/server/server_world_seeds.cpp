// Writes the seed corpus of the server-part fuzzer: parts of the writer in
// tools/, of the test module's classes and of classes it lacks, with every
// property type and each damaged form, each under the fuzz run's 8 KiB.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "tools/world/server_world_writer.h"

namespace {

using Prop = ServerPropDesc;

// Takes the properties by value and moves them into the description; the two members after them
// start empty. Calling it with a class name alone gives an object with no properties, which is how
// the "classes" seed names most of its classes.
ServerObjectDesc Object(const std::string& className, std::vector<ServerPropDesc> props = {}) {
    return ServerObjectDesc{className, std::move(props), {}, {}};
}

// The object list keeps its order, and an empty list is valid: the "empty" seed is a part with no
// objects at all.
ServerWorldDesc Part(std::vector<ServerObjectDesc> objects) {
    ServerWorldDesc part;
    part.objects = std::move(objects);
    return part;
}

// Wraps a single property with the given damage in one "Crate", so each such seed has exactly one
// thing wrong with it and the rest of the part is well formed.
ServerWorldDesc Damaged(ServerPropDamage damage) {
    Prop prop = Prop::Text("Name", "a damaged text");
    // Cutting floats needs a property that holds floats, so this case swaps the text for a vector;
    // the other damages used here concern a name or a text and keep the text property.
    if (damage == ServerPropDamage::kFloatsCut) prop = Prop::Vector("Pos", {1, 2, 3});
    prop.damage = damage;
    return Part({Object("Crate", {prop})});
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    // "Count" comes twice, first -7 and then 8, so the reader also meets a duplicate name inside
    // one object. "Long" carries 32 characters to go past the sixteen its text speaks of, and the
    // rotation has unit length, since 0.6 squared plus 0.8 squared is 1.
    const ServerObjectDesc everyType = Object(
        "Crate", {Prop::Text("Name", "crate"), Prop::Text("Long", "a text longer than sixteen bytes"),
                  Prop::Text("Seven", "7", kPropText7), Prop::Text("Eight", "8", kPropText8),
                  Prop::Vector("Pos", {1, 2, 3}), Prop::Colour("Tint", {1, 0.5f, 0}), Prop::Real("Mass", 2.5f),
                  Prop::Bool("Open", true), Prop::Int("Count", -7), Prop::Rotation("Turn", {0, 0.6f, 0, 0.8f}),
                  Prop::Raw("Odd", 9, 1), Prop::Int("Count", 8)});
    const ServerWorldDesc sample = Part(
        {Object("Light", {Prop::Vector("Pos", {0, 200, 0}), Prop::Real("LightRadius", 400),
                          Prop::Colour("LightColor", {1, 0.9f, 0.8f})}),
         Object("Door", {Prop::Text("Name", "Door"), Prop::Vector("Pos", {0, 64, 208})}),
         Object("Lift", {Prop::Text("Name", "Box0"), Prop::Vector("Pos", {350, 4, 50})}),
         Object("PlayerStart", {Prop::Vector("Pos", {-300, 0, -200}), Prop::Rotation("Rotation", {0, 0, 0, 1})}),
         Object("Pickup", {Prop::Vector("Pos", {0, 0, 400}), Prop::Text("Filename", "models\\sample.Model00p")})});
    ServerObjectDesc countPastEnd = Object("Crate", {Prop::Int("A", 1)});
    // The object still has one property; only the stated count becomes 1000, so a reader that
    // trusts the count runs out of bytes.
    countPastEnd.propertyCount = 1000;
    const struct {
        const char* name;
        ServerWorldDesc part;
    } seeds[] = {
        {"empty", Part({})},
        {"every_type", Part({everyType})},
        {"sample", sample},
        {"classes", Part({Object("Base"), Object("NotFromWorld", {Prop::Int("A", 1)}), Object("Nobody"),
                          Object("MainWorld"), Object("Grandchild", {Prop::Text("Name", "named")})})},
        {"name_outside", Damaged(ServerPropDamage::kNameOutside)},
        {"text_unterminated", Damaged(ServerPropDamage::kTextUnterminated)},
        {"floats_cut", Damaged(ServerPropDamage::kFloatsCut)},
        {"count_past_end", Part({countPastEnd})},
    };
    bool ok = true;
    for (const auto& seed : seeds) {
        const std::vector<std::uint8_t> bytes = WriteServerWorldFile(seed.part);
        // Exactly 8192 bytes still pass. A larger seed ends the program at once, and the files
        // written before it stay in the folder.
        if (bytes.size() > 8192) {
            std::fprintf(stderr, "seed_server_world: seed %s is %zu bytes\n", seed.name, bytes.size());
            return 1;
        }
        // After one failed write the later seeds are still built and measured but no longer
        // written, because ok is tested first.
        ok = ok && fuzz_WriteSeedFile(folder, seed.name, bytes);
    }
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
