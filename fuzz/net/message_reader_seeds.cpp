// Writes the seed corpus of the message-reader fuzzer into the folder given:
// messages made by the engine's writers, each with the operations that read
// it back field by field.
#include <cstdio>
#include <string>
#include <vector>

#include "files/compress/compress.h"
#include "fuzz/net/message_fuzz_ops.h"
#include "fuzz/support/seed_file.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_writer.h"
#include "net/packets/packet.h"

namespace {

using namespace message_fuzz;

// One seed's head: the family byte, then pairs of operation and argument byte. The fuzzer reads
// the packet bits with these operations, so they must fit what the writer put in. The default
// family 1 goes with the server writers; the seed from CreateMessageWriter sets 2.
struct Seed {
    std::uint8_t family = 1;
    std::vector<std::pair<Op, std::uint8_t>> ops;
};

// The writer's bits as bytes, least significant bit first.
std::vector<std::uint8_t> Bytes(IQVMessageWriter* writer) {
    CPacketReader reader;
    reader.FromWriter(static_cast<CMessageWriterBase*>(writer)->Packet());
    // Rounded up so a partly filled last byte is kept: 9 bits give (9 + 7) / 8 = 2 bytes.
    std::vector<std::uint8_t> bytes((reader.GetLength() + 7) / 8);
    reader.ReadData(bytes.data(), reader.GetLength());
    return bytes;
}

// Lays the seed out as family, operation count, operation pairs, then the packet. The count is one
// byte, so a seed can hold at most 255 operations. Uses up the caller's reference to the writer,
// which must not be touched afterwards.
bool WriteSeed(const std::string& folder, const char* name, const Seed& seed, IQVMessageWriter* writer) {
    std::vector<std::uint8_t> bytes{seed.family, static_cast<std::uint8_t>(seed.ops.size())};
    for (const auto& [op, argument] : seed.ops) {
        bytes.push_back(op);
        bytes.push_back(argument);
    }
    // Copied out before Release, which may end the writer and its packet with it.
    const std::vector<std::uint8_t> packet = Bytes(writer);
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    writer->Release();
    return fuzz_WriteSeedFile(folder, name, bytes);
}

// Only its address is used, as a non-null object pointer; the getId hook never looks behind it.
char g_object;

// The reference taken here is the one WriteSeed releases.
IQVMessageWriter* NewWriter() {
    IQVMessageWriter* writer = CreateServerMessageWriter();
    writer->AddRef();
    return writer;
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    MessageObjectHooks objects;
    // Object writes need an id for the pointer; every object gets 3, whatever it points to.
    objects.getId = [](void*, CQVObject*, std::uint32_t* id) {
        *id = 3;
        return true;
    };
    msg_SetObjectHooks(MessageFamily::Server, &objects);
    bool ok = true;

    IQVMessageWriter* fields = NewWriter();
    fields->WriteBits(0x1F, 5);
    // 0xDEADBEEF takes 32 bits and 0x1234 fits in the other 16, which makes the 48 read back
    // below.
    fields->WriteBits64(0xDEADBEEF, 0x1234, 48);
    fields->WriteString("seed text");
    fields->WriteWString(u"wide seed");
    fields->WriteCompressedPosition({12.5f, -3.0f, 800.0f});
    fields->WritePackedWorldPos({1.0f, 2.0f, 3.0f});
    fields->WriteCompressedRotation(quat_FromEuler(0.2f, 1.1f, -0.4f));
    fields->WriteCompressedRotation(QVRotation::Identity());
    fields->WriteObject(reinterpret_cast<CQVObject*>(&g_object));
    fields->WriteObject(nullptr);
    fields->WriteYawByte(quat_FromEuler(0.0f, -2.0f, 0.0f));
    fields->WriteIndexedHandle(nullptr, nullptr);
    fields->WriteCompressedAngles(1.0f, -0.5f);
    fields->WriteTimer(nullptr);
    Seed read;
    // Fourteen reads match the fourteen writes above in order, and each of the five peeks stands
    // just before the read of the same field. A write added above needs its read at the same place
    // here, or the reads after it meet the wrong bits.
    read.ops = {{kPeekBits, 5},
                {kReadBits, 5},
                {kReadBits64, 48},
                {kPeekString, 32},
                {kReadString, 32},
                {kReadWString, 32},
                {kPeekCompressedPosition, 0},
                {kReadCompressedPosition, 0},
                {kReadPackedWorldPos, 0},
                {kReadCompressedRotation, 0},
                {kPeekCompressedRotation, 0},
                {kReadCompressedRotation, 0},
                {kPeekObject, 0},
                {kReadObject, 0},
                {kReadObject, 0},
                {kReadYawByte, 0},
                {kReadIndexedHandle, 1},
                {kReadCompressedAngles, 0},
                {kReadTimer, 0}};
    // WriteSeed stands left of the && so the later seeds are still written after one has failed.
    ok = WriteSeed(folder, "fields", read, fields) && ok;

    IQVMessageWriter* nested = NewWriter();
    // Never handed to WriteSeed, so it takes no AddRef and is ended by Free once its message has
    // been copied into the outer one.
    IQVMessageWriter* inner = CreateServerMessageWriter();
    inner->WriteString("inside");
    inner->WriteObject(reinterpret_cast<CQVObject*>(&g_object));
    nested->WriteMessage(inner->Read());
    inner->Free();
    nested->WriteBits(0xA5, 8);
    Seed nest;
    // The first seven operations enter the inner message by peek and by read, pop out each time,
    // and take the 8 bits behind it. The other six move about in the same packet, with 0xFF as the
    // largest skip argument a byte can hold.
    nest.ops = {{kPeekMessage, 0}, {kPop, 0},           {kReadMessage, 0}, {kReadString, 16}, {kReadObject, 0},
                {kPop, 0},         {kReadBits, 8},      {kSeek, 0},        {kSubMessage, 0x05}, {kClone, 0},
                {kSkip, 0xFF},     {kSubMessageToEnd, 3}, {kReadData, 40}};
    ok = WriteSeed(folder, "nested", nest, nested) && ok;

    IQVMessageWriter* saved = CreateMessageWriter();
    saved->AddRef();
    saved->WriteObject(nullptr);
    saved->WriteTimer(nullptr);
    saved->WriteBits(0x1234, 16);
    Seed savedSeed;
    savedSeed.family = 2;
    savedSeed.ops = {{kReadObject, 0}, {kReadTimer, 0}, {kPeekBits, 16}, {kSubMessageToEnd, 0}, {kReadBits, 16}};
    ok = WriteSeed(folder, "saved", savedSeed, saved) && ok;

    // The hooks live in a local of this function, so they are taken down before it goes.
    msg_SetObjectHooks(MessageFamily::Server, nullptr);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
