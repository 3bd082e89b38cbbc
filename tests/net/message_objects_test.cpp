// Message objects as the game sees them: sizes and positions, nested and
// sub-messages, peeks, the families and where each object goes back to, and
// the reference counts that decide when.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/owned.h"
#include "message_test_support.h"
#include "net/messages/message_factory.h"

namespace {

using message_test::FakeCompress;
using message_test::FakeObjects;
using message_test::FakeTranslator;
using message_test::FakeWorld;
using message_test::MessageFixture;

using WriterRef = QVRef<IQVMessageWriter>;
using ReaderRef = QVRef<IQVMessageReader>;

// Holds a new message (count 0) for the test's scope.
template <class T>
QVRef<T> Hold(T* message) {
    // EXPECT_NE records a failure and carries on, so a null message still reaches Share. The
    // reference taken here lifts the count from 0, and the message goes back to its pool or the
    // heap when the last QVRef to it leaves scope.
    EXPECT_NE(message, nullptr);
    return QVRef<T>::Share(message);
}

class MessageObjects : public MessageFixture {};

TEST_F(MessageObjects, AWriterCountsPendingBitsAndReadEmptiesItIntoAReader) {
    // The writer is held for the whole test because it is used again after Read has emptied it.
    const WriterRef writer = Hold(CreateClientMessageWriter());
    EXPECT_TRUE(writer->IsEmpty());
    writer->WriteBits(0x55, 7);
    // Size counts bits, not bytes: 7 bits give 7, even though they fill no whole byte.
    EXPECT_EQ(writer->Size(), 7u);
    EXPECT_FALSE(writer->IsEmpty());
    // Read moves the written bits into a new reader and leaves the writer empty but usable. The
    // checks below cover both sides of that hand-over.
    const ReaderRef reader = Hold(writer->Read());
    EXPECT_EQ(writer->Size(), 0u);
    EXPECT_TRUE(writer->IsEmpty());
    EXPECT_EQ(reader->Size(), 7u);
    EXPECT_EQ(reader->ReadBits(7), 0x55u);

    // A reset writer is empty, pending bits and all.
    writer->WriteBits(0xFFFFFFFF, 32);
    // Together with the 32 bits before it this makes 37 bits, a full 32-bit run and a loose tail
    // of 5, and Reset has to drop both.
    writer->WriteBits(3, 5);
    writer->Reset();
    EXPECT_EQ(writer->Size(), 0u);
    EXPECT_TRUE(writer->IsEmpty());
}

TEST_F(MessageObjects, PositionsAreClampedToTheRange) {
    const WriterRef writer = Hold(CreateServerMessageWriter());
    // The two writes give a range of 32 + 8 = 40 bits, the end that the steps below are clamped
    // to.
    writer->WriteBits(0, 32);
    writer->WriteBits(0, 8);
    const ReaderRef reader = Hold(writer->Read());
    struct Step {
        enum { kSkip, kSeek } what;
        // Wide enough for both kinds of step: Skip takes a signed 32-bit distance, Seek an
        // unsigned 32-bit position such as 0xFFFFFFFF.
        std::int64_t argument;
        std::uint32_t position;
    };
    // The steps share one reader, so each skip starts where the step before it ended and their
    // order matters. After the seek to 10, skipping -1000 stops at 0, then 25 leads to 25 and 1000
    // more stops at 40. The last skip starts at 39, where adding 0x7FFFFFFF no longer fits a
    // signed 32-bit sum, and still has to stop at 40.
    const Step steps[] = {
        {Step::kSeek, 10, 10},       {Step::kSkip, -1000, 0},        {Step::kSkip, 25, 25},
        {Step::kSkip, 1000, 40},     {Step::kSeek, 0xFFFFFFFF, 40},  {Step::kSkip, -0x7FFFFFFF, 0},
        {Step::kSeek, 39, 39},       {Step::kSkip, 0x7FFFFFFF, 40},
    };
    for (const Step& step : steps) {
        if (step.what == Step::kSkip) {
            reader->Skip(static_cast<std::int32_t>(step.argument));
        } else {
            reader->Seek(static_cast<std::uint32_t>(step.argument));
        }
        EXPECT_EQ(reader->Tell(), step.position) << step.argument;
        // At the clamped end this is 40 - 40 = 0, so the count of bits left cannot wrap below
        // zero.
        EXPECT_EQ(reader->BitsLeft(), 40u - step.position);
        EXPECT_EQ(reader->IsAtEnd(), step.position == 40u);
    }
}

TEST_F(MessageObjects, NestedMessagesCarryTheirLengthAndACutOneEndsAtTheEnd) {
    const WriterRef inner = Hold(CreateServerMessageWriter());
    inner->WriteString("inner");
    inner->WriteBits(0x2A, 6);
    // Taken before Read, which empties the writer and would leave a size of 0 to compare with.
    const std::uint32_t innerBits = inner->Size();
    const WriterRef outer = Hold(CreateServerMessageWriter());
    // The nested message goes out as a 16-bit length followed by its bits. The reader made here
    // has a count of 0, so WriteMessage frees it.
    EXPECT_EQ(outer->WriteMessage(inner->Read()), QV_OK);
    outer->WriteBits(0x5, 3);
    // A length that claims more than is there.
    outer->WriteBits(100, 16);
    // Just 20 bits follow the hand-written length of 100, and nothing is written after them.
    outer->WriteBits(0xABCDE, 20);
    const ReaderRef reader = Hold(outer->Read());

    // The peek has to come before ReadMessage, while the position is still at the length. It
    // yields a reader of its own, so it is held and released separately from the one ReadMessage
    // returns.
    const ReaderRef peeked = Hold(reader->PeekMessage());
    EXPECT_EQ(reader->Tell(), 0u);
    const ReaderRef nested = Hold(reader->ReadMessage());
    EXPECT_EQ(peeked->Size(), innerBits);
    EXPECT_EQ(nested->Size(), innerBits);
    char text[16] = {};
    // The returned count leaves out the terminator: "inner" gives 5.
    EXPECT_EQ(nested->ReadString(text, sizeof(text)), 5u);
    EXPECT_STREQ(text, "inner");
    EXPECT_EQ(nested->ReadBits(6), 0x2Au);
    // Reading the outer message resumes right behind the nested one, because ReadMessage stepped
    // over the length and all the nested bits. What is read from the nested reader does not move
    // this one.
    EXPECT_EQ(reader->ReadBits(3), 0x5u);

    // The length says 100 but 20 bits remain, so the nested reader is cut to 20 and the outer
    // reader ends at its own end.
    const ReaderRef cut = Hold(reader->ReadMessage());
    EXPECT_EQ(cut->Size(), 20u);
    EXPECT_EQ(cut->ReadBits(20), 0xABCDEu);
    EXPECT_TRUE(reader->IsAtEnd());
}

TEST_F(MessageObjects, ANestedMessageTooLongForItsLengthIsRefusedAndTheRestStaysAligned) {
    const WriterRef big = Hold(CreateServerMessageWriter());
    // 2048 writes of 32 bits make 65536, one more than a 16-bit length can express.
    for (int i = 0; i < 2048; ++i) big->WriteBits(0xFFFFFFFF, 32);  // 65536 bits
    const ReaderRef bigReader = Hold(big->Read());
    const WriterRef outer = Hold(CreateServerMessageWriter());
    // On overflow a length of 0 is still written and the content is left out, so a reader finds an
    // empty message there and not a wrapped length.
    EXPECT_EQ(outer->WriteMessage(bigReader.Get()), QV_OVERFLOW);
    outer->WriteBits(0x1234, 16);
    // 16 bits for the zero length and 16 for the value 0x1234 behind it.
    EXPECT_EQ(outer->Size(), 32u);
    const ReaderRef reader = Hold(outer->Read());
    const ReaderRef empty = Hold(reader->ReadMessage());
    EXPECT_EQ(empty->Size(), 0u);
    EXPECT_EQ(reader->ReadBits(16), 0x1234u);

    // 65535 bits still fit.
    bigReader->Seek(0);
    // 65535 is 0xFFFF, the largest length the 16-bit field holds. The parent was put back to 0
    // first, so the sub-reader starts at 0 too.
    const ReaderRef most = Hold(bigReader->SubMessage(0, 65535));
    const WriterRef fits = Hold(CreateServerMessageWriter());
    EXPECT_EQ(fits->WriteMessage(most.Get()), QV_OK);
    EXPECT_EQ(fits->Size(), 16u + 65535u);
    EXPECT_EQ(outer->WriteMessage(nullptr), QV_INVALIDPARAMS);
}

TEST_F(MessageObjects, SubMessagesStartAtZeroUnlessTheParentStandsInsideThem) {
    const WriterRef writer = Hold(CreateClientMessageWriter());
    // Value i occupies bits 4i to 4i + 3, 32 bits in all, so an offset divisible by four tells
    // which value comes next.
    for (std::uint32_t i = 0; i < 8; ++i) writer->WriteBits(i, 4);
    const ReaderRef reader = Hold(writer->Read());
    // The parent's position decides where the sub-readers below start, so it is set once and
    // SubMessage must leave it alone.
    reader->Seek(10);
    struct Case {
        std::uint32_t offset, count, size, position;
    };
    // The start is the parent's position minus the offset, clamped to the sub-range: 10 - 8 = 2 in
    // the first case, 10 - 12 gives 0 in the second, and 10 - 0 is cut to the size of 4 in the
    // third. An offset of 28 leaves 32 - 28 = 4 bits of the 100 asked for.
    const Case cases[] = {
        {8, 8, 8, 2},      // the parent's position 10 lies inside [8, 16)
        {12, 8, 8, 0},     // it lies before
        {0, 4, 4, 4},      // it lies past: the sub-reader starts at its end
        {28, 100, 4, 0},   // cut to the range
        {40, 5, 0, 0},     // starts past the range
    };
    for (const Case& c : cases) {
        const ReaderRef sub = Hold(reader->SubMessage(c.offset, c.count));
        EXPECT_EQ(sub->Size(), c.size) << c.offset;
        EXPECT_EQ(sub->Tell(), c.position) << c.offset;
    }
    // From bit 12 there are 32 - 12 = 20 bits left. The first four hold the value 3, since 3 * 4 =
    // 12.
    const ReaderRef toEnd = Hold(reader->SubMessageToEnd(12));
    EXPECT_EQ(toEnd->Size(), 20u);
    EXPECT_EQ(toEnd->ReadBits(4), 3u);
    // A clone keeps the parent's position as well as its range.
    const ReaderRef clone = Hold(reader->Clone());
    EXPECT_EQ(clone->Tell(), 10u);
    EXPECT_EQ(clone->Size(), 32u);
}

TEST_F(MessageObjects, EveryPeekReturnsWhatItsReadReturnsAndLeavesThePosition) {
    FakeCompress compress;
    // A first byte that is not negative selects the six-byte form of a rotation, so the peek has
    // to step back over 48 bits.
    compress.packed.bytes[0] = 5;
    compress.unpacked = QVRotation(0.0f, 0.0f, 1.0f, 0.0f);
    msg_SetCompress(&compress);
    FakeObjects objects;
    objects.SetId(1, 1000);
    const MessageObjectHooks objectHooks = objects.Hooks();
    msg_SetObjectHooks(MessageFamily::Server, &objectHooks);
    FakeWorld world;
    const MessageWorldHooks worldHooks = world.Hooks();
    msg_SetWorldHooks(MessageFamily::Server, &worldHooks);
    FakeTranslator translator;
    int context = 0;

    const WriterRef writer = Hold(CreateServerMessageWriter());
    writer->WriteBits(0xABC, 12);
    writer->WriteBits64(0x89ABCDEF, 0x1234567, 60);
    const std::uint8_t data[3] = {0x11, 0x22, 0x33};
    // 20 bits are two and a half bytes, so the data ends inside its third byte.
    writer->WriteData(data, 20);
    const WriterRef nested = Hold(CreateServerMessageWriter());
    nested->WriteBits(3, 2);
    writer->WriteMessage(nested->Read());
    writer->WriteString("peek");
    writer->WriteWString(u"wide");
    writer->WriteCompressedPosition({-2.5f, 7.0f, 9.0f});
    writer->WritePackedWorldPos({4.0f, 5.0f, 6.0f});
    writer->WriteCompressedRotation(QVRotation::Identity());
    writer->WriteObject(objects.Object(1));
    writer->WriteYawByte(quat_FromEuler(0.0f, 1.0f, 0.0f));
    writer->WriteIndexedHandle(&translator, reinterpret_cast<void*>(std::uintptr_t{0x1234}));
    const ReaderRef reader = Hold(writer->Read());

    // Peeks first, checks that the position held, then reads the same field and checks that it
    // moved. Each call leaves the reader at the next field, so the calls below must keep the order
    // of the writes above.
    const auto same = [&reader](auto peek, auto read, const char* what) {
        const std::uint32_t before = reader->Tell();
        const auto peeked = peek();
        EXPECT_EQ(reader->Tell(), before) << what;
        EXPECT_EQ(peeked, read()) << what;
        EXPECT_GT(reader->Tell(), before) << what;
    };
    same([&] { return reader->PeekBits(12); }, [&] { return reader->ReadBits(12); }, "bits");
    same([&] { return reader->PeekBits64(60); }, [&] { return reader->ReadBits64(60); }, "bits64");
    // The variable starts at 0 because 20 bits fill only part of it; the rest would otherwise be
    // indeterminate and the comparison meaningless.
    same([&] { std::uint32_t v = 0; reader->PeekData(&v, 20); return v; },
         [&] { std::uint32_t v = 0; reader->ReadData(&v, 20); return v; }, "data");
    // The two calls return different reader objects, so their content is compared. Share frees
    // each one at the end of its expression.
    same([&] { return ReaderRef::Share(reader->PeekMessage())->ReadBits(2); },
         [&] { return ReaderRef::Share(reader->ReadMessage())->ReadBits(2); }, "message");
    same([&] { char t[8]; reader->PeekString(t, 8); return std::string(t); },
         [&] { char t[8]; reader->ReadString(t, 8); return std::string(t); }, "string");
    same([&] { char16_t t[8]; reader->PeekWString(t, 8); return std::u16string(t); },
         [&] { char16_t t[8]; reader->ReadWString(t, 8); return std::u16string(t); }, "wstring");
    // Turns a vector into a type that compares by value and that the test framework can print.
    const auto vec = [](const QVVector& v) { return std::vector<float>{v.x, v.y, v.z}; };
    same([&] { return vec(reader->PeekCompressedPosition()); }, [&] { return vec(reader->ReadCompressedPosition()); },
         "compressed position");
    same([&] { return vec(reader->PeekPackedWorldPos()); }, [&] { return vec(reader->ReadPackedWorldPos()); },
         "world position");
    same([&] { return reader->PeekCompressedRotation(); }, [&] { return reader->ReadCompressedRotation(); },
         "rotation");
    same([&] { return reader->PeekObject(); }, [&] { return reader->ReadObject(); }, "object");
    same([&] { return reader->PeekYawByte(); }, [&] { return reader->ReadYawByte(); }, "yaw");
    same([&] { return reader->PeekIndexedHandle(&translator, &context); },
         [&] { return reader->ReadIndexedHandle(&translator, &context); }, "handle");
    // Every field was consumed at its full width; one read too short or too long would show up
    // here at the latest.
    EXPECT_TRUE(reader->IsAtEnd());
}

TEST_F(MessageObjects, IndexedHandlesNeedATranslatorAndAContext) {
    FakeTranslator translator;
    int context = 0;
    void* const handle = reinterpret_cast<void*>(std::uintptr_t{0x10007});
    const WriterRef writer = Hold(CreateClientMessageWriter());
    // A missing translator and a null handle both still write their 16 bits, so the handles behind
    // them stay in place.
    writer->WriteIndexedHandle(nullptr, handle);
    writer->WriteIndexedHandle(&translator, nullptr);
    writer->WriteIndexedHandle(&translator, handle);  // the low 16 bits go out
    writer->WriteIndexedHandle(&translator, handle);
    writer->WriteIndexedHandle(&translator, handle);
    const ReaderRef reader = Hold(writer->Read());
    EXPECT_EQ(reader->PeekBits(16), 0xFFFFu);
    EXPECT_EQ(reader->ReadIndexedHandle(&translator, &context), nullptr);
    EXPECT_EQ(reader->ReadIndexedHandle(&translator, &context), nullptr);
    // The result is what the translator makes of the 16-bit index, not the pointer that was
    // written: 0x10007 went in and 0x1007 comes out.
    EXPECT_EQ(reader->ReadIndexedHandle(&translator, &context), reinterpret_cast<void*>(std::uintptr_t{0x1007}));
    EXPECT_EQ(translator.lastContext, &context);
    // The last two entries hold a valid index, so the null results come from the missing
    // translator and the missing context.
    EXPECT_EQ(reader->ReadIndexedHandle(nullptr, &context), nullptr);
    EXPECT_EQ(reader->ReadIndexedHandle(&translator, nullptr), nullptr);
}

TEST_F(MessageObjects, EachFamilyResolvesObjectsItsOwnWay) {
    // Object 1 has a different identity in each family: 7, 9000, and type 2 with id 77. A lookup
    // through another family's hooks would not find it.
    FakeObjects client, server, saved;
    client.SetId(1, 7);
    server.SetId(1, 9000);
    saved.SetSaved(1, 2, 77);
    const MessageObjectHooks clientHooks = client.Hooks();
    const MessageObjectHooks serverHooks = server.Hooks();
    const MessageSavedObjectHooks savedHooks = saved.SavedHooks();
    msg_SetObjectHooks(MessageFamily::Client, &clientHooks);
    msg_SetObjectHooks(MessageFamily::Server, &serverHooks);
    msg_SetSavedObjectHooks(&savedHooks);

    struct Family {
        IQVMessageWriter* (*create)();
        FakeObjects* objects;
        std::uint32_t bits;
    };
    // The pooled families write a present bit and an id code that grows with the id: 9 bits for 7,
    // 17 for 9000. The saved-game family has no present bit and takes a fixed 4 + 16 bits.
    const Family families[] = {
        {&CreateClientMessageWriter, &client, 1 + 9},
        {&CreateServerMessageWriter, &server, 1 + 17},
        {&CreateMessageWriter, &saved, 20},
    };
    for (const Family& family : families) {
        const WriterRef writer = Hold(family.create());
        writer->WriteObject(family.objects->Object(1));
        EXPECT_EQ(writer->Size(), family.bits);
        // Written after the size check, so that check covers one reference only.
        writer->WriteObject(nullptr);
        const ReaderRef reader = Hold(writer->Read());
        EXPECT_EQ(reader->ReadObject(), family.objects->Object(1));
        EXPECT_EQ(reader->ReadObject(), nullptr);
        EXPECT_TRUE(reader->IsAtEnd());
    }
}

TEST_F(MessageObjects, ReadersOfEachFamilyComeFromTheirOwnPoolOrTheHeap) {
    // Gathers the counts in the order client writers, client readers, server writers, server
    // readers, which is how the expected lists below are to be read.
    const auto counts = [] {
        const MessagePoolCounts c = msg_GetPoolCounts();
        return std::vector<std::uint32_t>{c.clientWriters, c.clientReaders, c.serverWriters, c.serverReaders};
    };
    using Counts = std::vector<std::uint32_t>;
    {
        const WriterRef client = Hold(CreateClientMessageWriter());
        const ReaderRef clientReader = Hold(client->Read());
        EXPECT_EQ(counts(), (Counts{1, 1, 0, 0}));
        const WriterRef server = Hold(CreateServerMessageWriter());
        const ReaderRef serverReader = Hold(server->Read());
        const ReaderRef serverClone = Hold(serverReader->Clone());
        EXPECT_EQ(counts(), (Counts{1, 1, 1, 2}));
        const WriterRef heap = Hold(CreateMessageWriter());
        heap->WriteBits(1, 1);
        const ReaderRef heapReader = Hold(heap->Read());
        const ReaderRef heapClone = Hold(heapReader->Clone());
        EXPECT_EQ(counts(), (Counts{1, 1, 1, 2}));  // heap readers all
        // Sub-readers of a saved-game reader are pooled server readers.
        const ReaderRef heapSub = Hold(heapReader->SubMessageToEnd(0));
        EXPECT_EQ(counts(), (Counts{1, 1, 1, 3}));
        // CreateReader follows the family of the reader it is called on, so an empty packet is
        // enough to see the client pool grow.
        const ReaderRef made = Hold(clientReader->CreateReader(CPacketReader()));
        EXPECT_EQ(counts(), (Counts{1, 2, 1, 3}));
    }
    // The references ended with the block above, and every pooled message went back with them.
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0}));
}

TEST_F(MessageObjects, AMessageNobodyHoldsIsFreedByTheEngineCallItWasHandedTo) {
    const WriterRef writer = Hold(CreateServerMessageWriter());
    const WriterRef source = Hold(CreateServerMessageWriter());
    source->WriteBits(0x3, 2);

    // Kept as a plain pointer, since Hold would raise the count and the call below would then
    // leave the message alive.
    IQVMessageReader* loose = source->Read();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetRefCount(), 0u);
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, 1u);
    // The raw form writes the 2 bits without a length. The pointer must not be used after this
    // call.
    EXPECT_EQ(writer->WriteMessageRaw(loose), QV_OK);
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, 0u);  // back in its pool

    source->WriteBits(0x3, 2);
    IQVMessageReader* kept = source->Read();
    // With one holder the message outlives WriteMessage, which frees only what nobody holds.
    kept->AddRef();
    EXPECT_EQ(writer->WriteMessage(kept), QV_OK);
    EXPECT_EQ(kept->GetRefCount(), 1u);
    // The full value is still there to read, so WriteMessage did not leave the reader at its end.
    EXPECT_EQ(kept->ReadBits(2), 0x3u);
    kept->DecRef();
    // DecRef lowers the count but frees nothing, even at 0; the pool still counts the reader until
    // Release.
    kept->DecRef();  // never below 0
    EXPECT_EQ(kept->GetRefCount(), 0u);
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, 1u);
    kept->Release();  // nobody held it: freed, the count does not wrap
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, 0u);
    // 2 raw bits, then a 16-bit length and its 2 bits.
    EXPECT_EQ(writer->Size(), 2u + 16u + 2u);
}

TEST_F(MessageObjects, ACutMessageReadsZerosAndNullReferences) {
    FakeObjects objects;
    objects.SetId(1, 500);
    const MessageObjectHooks hooks = objects.Hooks();
    msg_SetObjectHooks(MessageFamily::Client, &hooks);
    const WriterRef writer = Hold(CreateClientMessageWriter());
    writer->WriteObject(objects.Object(1));
    writer->WriteTimer(nullptr);
    const ReaderRef whole = Hold(writer->Read());
    // The object's id and the timer reference lie beyond the cut, so the reads below run past the
    // end.
    const ReaderRef cut = Hold(whole->SubMessage(0, 1));  // only the "present" bit
    EXPECT_EQ(cut->ReadObject(), nullptr);
    EXPECT_EQ(cut->ReadTimer(), nullptr);
    EXPECT_EQ(cut->ReadBits(32), 0u);
    // Filled with other characters to show that a failed read still writes the terminator.
    char text[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(cut->ReadString(text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "");
    float a = 1.0f, b = 1.0f;
    cut->ReadCompressedAngles(&a, &b);
    // Missing bits read as 0, and field 0 stands for the low end of each range, -pi and -pi/2, not
    // for an angle of 0.
    EXPECT_EQ(a, -3.1415927f);
    EXPECT_EQ(b, -1.5707964f);
}

}  // namespace
