// A packet of any bytes read through a message reader of any family by a
// sequence of read, peek, skip and sub-reader operations the input chooses.
// Whatever the bytes, positions stay inside the range, peeks do not move,
// positions and rotations come out finite, and every reader goes back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/net/message_fuzz_ops.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_hooks.h"
#include "net/packets/packet.h"
#include "qv_message.h"

namespace {

using namespace message_fuzz;

// Splits the input into a reader family, pairs of operation and argument, and packet bytes, then
// runs the operations on a stack of readers. Run applies one operation to the top reader and
// checks its position afterwards. A reader it makes is pushed and takes the next operations until
// kPop drops it. The stack holds one reference to each of its readers, and all are released before
// the pool counts are checked. Hooks installed once per process answer the lookups and check the
// ids they receive.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckFinite(const QVVector& v) { Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)); }
void CheckFinite(const QVRotation& r) {
    Check(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w));
}

// Only the addresses matter: they serve as distinct non-null object pointers, and nothing here
// reads through them.
char g_objects[4];

class Translator final : public IQVIndexedHandleTranslator {
public:
    // The reader must deal with index 0xFFFF and with a null context itself, without calling this.
    // Run passes a null context to the read when bit 0 of the argument is clear.
    void* HandleFromIndex(void* context, std::uint32_t index) override {
        Check(context != nullptr && index < 0xFFFF);
        return context;
    }
    std::uint32_t IndexFromHandle(void*) override { return 0; }
};

void InstallHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    MessageObjectHooks objects;
    objects.find = [](void*, std::uint32_t id) -> CQVObject* {
        Check(id < 65536);
        // Ids 0 to 3 find an object and higher ones find none, so both outcomes of a lookup can
        // occur.
        return id < 4 ? reinterpret_cast<CQVObject*>(&g_objects[id]) : nullptr;
    };
    msg_SetObjectHooks(MessageFamily::Client, &objects);
    msg_SetObjectHooks(MessageFamily::Server, &objects);
    MessageSavedObjectHooks saved;
    saved.find = [](void*, std::uint32_t type, std::uint32_t id) -> CQVObject* {
        Check(type < 7 && id < 0xFFFF);
        // Seven types share four addresses: type 5 gives that of g_objects[1].
        return reinterpret_cast<CQVObject*>(&g_objects[type % 4]);
    };
    msg_SetSavedObjectHooks(&saved);
    MessageWorldHooks world;
    world.unpack = [](void*, const QVCompressedPosition& packed, QVVector& out) {
        Check(packed.extra == 0);
        out = {packed.x * 0.5f, packed.y * 0.5f, packed.z * 0.5f};
    };
    msg_SetWorldHooks(MessageFamily::Client, &world);
    msg_SetWorldHooks(MessageFamily::Server, &world);
}

// Runs one operation on the reader; a new reader it makes is returned with
// one reference held.
IQVMessageReader* Run(IQVMessageReader& reader, Op op, std::uint8_t argument) {
    static Translator translator;
    char text[64];
    char16_t wide[64];
    std::uint8_t data[33];
    float a = 0.0f, b = 0.0f;
    int context = 0;
    const std::uint32_t before = reader.Tell();
    IQVMessageReader* made = nullptr;
    switch (op) {
        case kReadBits: reader.ReadBits(argument % 33); break;
        case kReadBits64: reader.ReadBits64(argument % 65); break;
        // The modulus is 8 * 33 + 1 = 265, so an argument byte passes unchanged and at most 255
        // bits, or 32 bytes, are asked for.
        case kReadData: reader.ReadData(data, argument % (8 * sizeof(data) + 1)); break;
        case kReadMessage: made = reader.ReadMessage(); break;
        case kReadString: Check(reader.ReadString(text, argument % sizeof(text)) < 0xFFFFFFFF); break;
        // The limit counts char16_t elements, not bytes, so it is 64 and not sizeof(wide), which
        // is 128.
        case kReadWString: reader.ReadWString(wide, argument % 64); break;
        case kReadCompressedPosition: CheckFinite(reader.ReadCompressedPosition()); break;
        case kReadPackedWorldPos: CheckFinite(reader.ReadPackedWorldPos()); break;
        case kReadCompressedRotation: CheckFinite(reader.ReadCompressedRotation()); break;
        case kReadObject: reader.ReadObject(); break;
        case kReadYawByte: CheckFinite(reader.ReadYawByte()); break;
        case kReadIndexedHandle: reader.ReadIndexedHandle(&translator, argument & 1 ? &context : nullptr); break;
        case kReadCompressedAngles:
            reader.ReadCompressedAngles(&a, &b);
            // A NaN fails as well, since its comparisons are false.
            Check(a >= -3.2f && a <= 3.2f && b >= -1.6f && b <= 1.6f);
            break;
        case kReadTimer: Check(reader.ReadTimer() == nullptr); break;  // no side is bound
        case kPeekBits: reader.PeekBits(argument % 33); break;
        case kPeekBits64: reader.PeekBits64(argument % 65); break;
        case kPeekData: reader.PeekData(data, argument % (8 * sizeof(data) + 1)); break;
        case kPeekMessage: made = reader.PeekMessage(); break;
        case kPeekString: reader.PeekString(text, argument % sizeof(text)); break;
        case kPeekWString: reader.PeekWString(wide, argument % 64); break;
        case kPeekCompressedPosition: CheckFinite(reader.PeekCompressedPosition()); break;
        case kPeekPackedWorldPos: CheckFinite(reader.PeekPackedWorldPos()); break;
        case kPeekCompressedRotation: CheckFinite(reader.PeekCompressedRotation()); break;
        case kPeekObject: reader.PeekObject(); break;
        case kPeekYawByte: CheckFinite(reader.PeekYawByte()); break;
        case kPeekIndexedHandle: reader.PeekIndexedHandle(&translator, &context); break;
        // The signed cast allows steps backwards: 0xFF is -1, or 16 bits back. The range is -2048
        // to 2032.
        case kSkip: reader.Skip(static_cast<std::int8_t>(argument) * 16); break;
        case kSeek: reader.Seek(argument * 8u); break;
        // The high four bits give the first value and the low four the second: 0x35 gives 48 and
        // 40.
        case kSubMessage: made = reader.SubMessage(argument & 0xF0, (argument & 0x0F) * 8u); break;
        case kSubMessageToEnd: made = reader.SubMessageToEnd(argument); break;
        case kClone: made = reader.Clone(); break;
        // The caller handles kPop, and its modulus keeps kOpCount from occurring.
        case kPop:
        case kOpCount: break;
    }
    // This relies on the order of the enum: the peeks must stay together between these two names,
    // with no moving operation among them.
    if (op >= kPeekBits && op <= kPeekIndexedHandle) Check(reader.Tell() == before);
    // The position is compared with the size first, so the subtraction cannot wrap.
    Check(reader.Tell() <= reader.Size() && reader.BitsLeft() == reader.Size() - reader.Tell());
    if (made) {
        Check(made->GetRefCount() == 0 && made->Tell() <= made->Size());
        if (op == kSubMessage || op == kSubMessageToEnd || op == kClone) Check(made->Size() <= reader.Size());
        // New readers arrive with a count of zero; this is the one reference the caller has to
        // release.
        made->AddRef();
    }
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderBytes) return 0;
    InstallHooks();
    const auto family = static_cast<MessageFamily>(data[0] % 3);
    const std::size_t opBytes = std::size_t{data[1]} * 2;
    // Checked before the pointers and the subtraction below are formed. An operation count of 3
    // needs at least 2 + 6 = 8 bytes.
    if (size < kHeaderBytes + opBytes) return 0;
    const std::uint8_t* ops = data + kHeaderBytes;
    const std::uint8_t* packet = ops + opBytes;
    const std::size_t packetBytes = size - kHeaderBytes - opBytes;
    // Longer packets are dropped before a reader exists, so there is nothing to release.
    if (packetBytes > 4096) return 0;

    CPacketWriter writer;
    writer.WriteData(packet, static_cast<std::uint32_t>(packetBytes * 8));
    CPacketReader whole;
    whole.FromWriter(writer);
    IQVMessageReader* root = CreateFamilyMessageReader(family, whole);
    Check(root != nullptr);
    root->AddRef();

    std::vector<IQVMessageReader*> stack{root};
    for (std::size_t i = 0; i < opBytes; i += 2) {
        const auto op = static_cast<Op>(ops[i] % kOpCount);
        if (op == kPop) {
            // The root is never popped, so stack.back() stays valid; a pop at depth one does
            // nothing.
            if (stack.size() > 1) {
                stack.back()->Release();
                stack.pop_back();
            }
            continue;
        }
        IQVMessageReader* made = Run(*stack.back(), op, ops[i + 1]);
        if (!made) continue;
        // The stack stops at eight readers. One made beyond that is released at once, and the
        // current reader stays the target.
        if (stack.size() < 8) {
            stack.push_back(made);
        } else {
            made->Release();
        }
    }
    // The root goes first, so a sub-reader may outlast the stack's reference to its parent.
    for (IQVMessageReader* reader : stack) reader->Release();
    const MessagePoolCounts counts = msg_GetPoolCounts();
    // A client or server reader still alive after the releases shows up here.
    Check(counts.clientReaders == 0 && counts.serverReaders == 0);
    return 0;
}
