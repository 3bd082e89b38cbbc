// The content-transfer messages: what the writers produce the parsers
// accept, every truncation is refused, and oversized fields are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "net/transfer/transfer_messages.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

namespace {

// Reads a whole message the way the managers do: id, sub-type, body.
bool ParseServerMessage(CPacketReader reader) {
    std::uint8_t id = 0;
    std::uint8_t subType = 0;
    // The id is one byte like the sub-type, so the same function reads both. The reader is a copy,
    // and the caller's position does not move.
    if (!ReadContentSubType(reader, &id) || id != STC_CONTENT_TRANSFER) return false;
    if (!ReadContentSubType(reader, &subType)) return false;
    ContentListMessage list;
    ContentDataMessage data;
    ContentStatusMessage status;
    switch (subType) {
        case kContentList: return ReadContentList(reader, &list);
        case kContentData: return ReadContentData(reader, &data);
        case kContentStatus: return ReadContentStatus(reader, &status);
        // An unknown sub-type counts as a parse failure, so a wrong sub-type cannot pass for an
        // accepted message.
        default: return false;
    }
}

bool ParseClientMessage(CPacketReader reader) {
    std::uint8_t id = 0;
    std::uint8_t subType = 0;
    if (!ReadContentSubType(reader, &id) || id != CTS_CONTENT_TRANSFER) return false;
    if (!ReadContentSubType(reader, &subType)) return false;
    ContentRequestMessage request;
    if (subType == kContentRequest) return ReadContentRequest(reader, &request);
    // A done message has no body, so the sub-type alone decides. Cut to one byte it still fails,
    // because the sub-type can no longer be read.
    return subType == kContentDone;
}

ListContent TwoArchiveList() {
    ListContent list;
    // The values are chosen to expose narrow fields: 123456789012 does not fit in 32 bits, and
    // 0xDEADBEEF has its top bit set. The second archive has the flag off and a zero transfer
    // size.
    list.archives.push_back({"Drossvale.qvar", true, 123456789012ull, 0xDEADBEEF, 98765, MakeId(1)});
    list.archives.push_back({"Extra.qvar", false, 42, 7, 0, MakeId(2)});
    list.sources = {"http://a.example/content", "https://b.example/c/"};
    return list;
}

// One well-formed message. `write` puts down all of it, message id included, and `fromServer`
// picks which of the two parse functions has to accept it.
struct MessageCase {
    const char* name;
    std::function<void(CPacketWriter&)> write;
    bool fromServer;
};

// Covers every sub-type the two parse functions know. The empty list and the empty last chunk add
// the shortest form of their kind, where a count or length of zero has to be accepted.
std::vector<MessageCase> EveryMessage() {
    return {
        {"list", [](CPacketWriter& w) { WriteListMessage(w, TwoArchiveList()); }, true},
        {"empty list", [](CPacketWriter& w) { WriteListMessage(w, ListContent{}); }, true},
        {"data", [](CPacketWriter& w) { WriteDataMessage(w, true, 300, Pattern(300)); }, true},
        {"empty last data", [](CPacketWriter& w) { WriteDataMessage(w, true, 0, {}); }, true},
        {"status", [](CPacketWriter& w) { WriteStatusMessage(w, 2, u"no copy here"); }, true},
        {"request", [](CPacketWriter& w) { WriteRequestMessage(w, MakeId(3), 10000); }, false},
        {"done", [](CPacketWriter& w) { WriteDoneMessage(w); }, false},
    };
}

}  // namespace

// Takes the message apart step by step instead of through `ParseServerMessage`, which returns only
// whether parsing worked and drops the fields.
TEST(ContentMessages, ListRoundTripsEveryField) {
    CPacketWriter writer;
    WriteListMessage(writer, TwoArchiveList());
    CPacketReader reader;
    reader.FromWriter(writer);
    std::uint8_t id = 0, subType = 0;
    ASSERT_TRUE(ReadContentSubType(reader, &id));
    ASSERT_TRUE(ReadContentSubType(reader, &subType));
    EXPECT_EQ(id, STC_CONTENT_TRANSFER);
    EXPECT_EQ(subType, kContentList);
    ContentListMessage list;
    ASSERT_TRUE(ReadContentList(reader, &list));
    // Fatal, because the lines below index both archives.
    ASSERT_EQ(list.archives.size(), 2u);
    EXPECT_STREQ(list.archives[0].path, "Drossvale.qvar");
    EXPECT_EQ(list.archives[0].transferable, 1);
    EXPECT_EQ(list.archives[0].fileSize, 123456789012ull);
    EXPECT_EQ(list.archives[0].crc, 0xDEADBEEFu);
    EXPECT_EQ(list.archives[0].transferSize, 98765u);
    // The id is a raw array of 16 bytes, so it is compared by content; comparing the arrays
    // directly would compare addresses.
    EXPECT_EQ(std::memcmp(list.archives[0].id, MakeId(1).data(), 16), 0);
    EXPECT_EQ(list.archives[1].transferable, 0);
    EXPECT_EQ(list.sources, TwoArchiveList().sources);
}

// The other tests here mostly feed the parsers from the tool writers. Byte equality with the
// engine's own writers is what makes those results hold for real traffic, message id and sub-type
// included.
TEST(ContentMessages, EngineWritersMatchTheToolWriters) {
    // Repeats by hand the first archive of `TwoArchiveList`. A value changed there has to be
    // changed here too, or the bytes differ.
    ArchiveRecordList archives(1);
    SafeStrcpy(archives[0].path, "Drossvale.qvar", sizeof(archives[0].path));
    archives[0].transferable = 1;
    archives[0].fileSize = 123456789012ull;
    archives[0].crc = 0xDEADBEEF;
    archives[0].transferSize = 98765;
    std::memcpy(archives[0].id, MakeId(1).data(), 16);
    ListContent entry;
    entry.archives.push_back(TwoArchiveList().archives[0]);
    entry.sources = {"http://a.example/content"};

    CPacketWriter engine, tool;
    ASSERT_TRUE(WriteContentList(engine, archives, entry.sources));
    WriteListMessage(tool, entry);
    EXPECT_EQ(PacketBytes(engine), PacketBytes(tool));

    // 4096 bytes is a full chunk, the longest the parser takes; 4097 is refused further down.
    const std::vector<std::uint8_t> bytes = Pattern(4096);
    CPacketWriter engineData, toolData;
    ASSERT_TRUE(WriteContentData(engineData, false, bytes.data(), 4096));
    WriteDataMessage(toolData, false, 4096, bytes);
    EXPECT_EQ(PacketBytes(engineData), PacketBytes(toolData));
}

// Every message cut at every byte is refused; the whole one is accepted.
TEST(ContentMessages, EveryTruncationIsRefused) {
    for (const MessageCase& message : EveryMessage()) {
        CPacketWriter writer;
        message.write(writer);
        const std::vector<std::uint8_t> bytes = PacketBytes(writer);
        const auto parse = message.fromServer ? &ParseServerMessage : &ParseClientMessage;
        // The whole message is checked first. Otherwise a message that never parses would pass all
        // the cuts below.
        EXPECT_TRUE(parse(ReaderFromBytes(bytes.data(), bytes.size()))) << message.name;
        // Runs from an empty packet up to one byte short. It also means no message may end in an
        // optional field: the cut just before such a field would parse and fail the test.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            EXPECT_FALSE(parse(ReaderFromBytes(bytes.data(), cut))) << message.name << " cut at " << cut;
        }
    }
}

TEST(ContentMessages, OversizedFieldsAreRefused) {
    // Both constants count the terminator, so a string of exactly that length is one character too
    // long. `LongestFieldsThatFitAreAccepted` takes one character less.
    const std::string longPath(kListPathSize, 'p');
    const std::string longSource(kListSourceSize, 's');
    struct Case {
        const char* name;
        std::function<void(CPacketWriter&)> write;
    };
    const std::vector<Case> cases = {
        {"chunk length past the buffer", [](CPacketWriter& w) { WriteDataMessage(w, false, 4097, Pattern(4097)); }},
        {"chunk length 65535", [](CPacketWriter& w) { WriteDataMessage(w, true, 65535, Pattern(5000)); }},
        {"path of 260 characters",
         [&](CPacketWriter& w) {
             ListContent list;
             list.archives.push_back({longPath, true, 1, 1, 1, MakeId(1)});
             WriteListMessage(w, list);
         }},
        {"source of 255 characters",
         [&](CPacketWriter& w) {
             ListContent list;
             list.sources = {longSource};
             WriteListMessage(w, list);
         }},
        {"more archives counted than sent",
         [](CPacketWriter& w) {
             ListContent list = TwoArchiveList();
             // Overrides the count that is sent while two archives are written, so the parser
             // looks for a third that is not there.
             list.archiveCount = 3;
             WriteListMessage(w, list);
         }},
        {"more sources counted than sent",
         [](CPacketWriter& w) {
             ListContent list = TwoArchiveList();
             // Two sources are written but five announced; the parser has to notice the data
             // running out instead of returning the two it found.
             list.sourceCount = 5;
             WriteListMessage(w, list);
         }},
    };
    // These messages are complete as written, so what is refused is a length or count inside them,
    // not a packet cut short.
    for (const Case& c : cases) {
        CPacketWriter writer;
        c.write(writer);
        CPacketReader reader;
        reader.FromWriter(writer);
        EXPECT_FALSE(ParseServerMessage(reader)) << c.name;
    }
}

// The other side of `OversizedFieldsAreRefused`: 259 characters of path, 254 of source and 4096
// bytes of data each fill their buffer exactly. Together the two tests pin the limits from both
// sides.
TEST(ContentMessages, LongestFieldsThatFitAreAccepted) {
    ListContent list;
    list.archives.push_back({std::string(kListPathSize - 1, 'p'), true, 1, 1, 1, MakeId(1)});
    list.sources = {std::string(kListSourceSize - 1, 's')};
    CPacketWriter writer;
    WriteListMessage(writer, list);
    CPacketReader reader;
    reader.FromWriter(writer);
    EXPECT_TRUE(ParseServerMessage(reader));

    CPacketWriter chunk;
    WriteDataMessage(chunk, false, 4096, Pattern(4096));
    CPacketReader chunkReader;
    chunkReader.FromWriter(chunk);
    EXPECT_TRUE(ParseServerMessage(chunkReader));
}

// Unlike a path or a source, a status text that is too long does not fail the message. It is
// shortened to leave room for the terminator, and the code before it still arrives.
TEST(ContentMessages, StatusTextPastItsBufferIsCut) {
    CPacketWriter writer;
    WriteStatusMessage(writer, 2, std::u16string(700, u'w'));
    CPacketReader reader;
    reader.FromWriter(writer);
    // Skips the 8 bits of message id and the 8 bits of sub-type, because `ReadContentStatus`
    // starts at the body.
    reader.SetPosition(16);
    ContentStatusMessage status;
    ASSERT_TRUE(ReadContentStatus(reader, &status));
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(std::u16string(status.text), std::u16string(kStatusTextSize - 1, u'w'));
}

// The engine's list writer refuses what a client would misread or what
// would name a path: nothing is written then.
TEST(ContentMessages, ListWriterRefusesWhatDoesNotFit) {
    ArchiveRecordList one(1);
    SafeStrcpy(one[0].path, "a.qvar", sizeof(one[0].path));
    ArchiveRecordList many(256, one[0]);
    ArchiveRecordList unsafe = one;
    // Entries are meant to carry base names, so a name that leads to another folder is refused
    // even though it would fit the buffer.
    SafeStrcpy(unsafe[0].path, "..\\a.qvar", sizeof(unsafe[0].path));
    const std::vector<std::string> manySources(256, "http://x/");
    struct Case {
        const char* name;
        const ArchiveRecordList* archives;
        std::vector<std::string> sources;
    };
    // Every row keeps the other argument acceptable, so each refusal has a single cause. An empty
    // source list is no cause by itself; the empty list in `EveryMessage` is accepted too.
    const std::vector<Case> cases = {
        {"256 archives", &many, {}},
        {"256 sources", &one, manySources},
        {"a path name", &unsafe, {}},
        {"a source too long", &one, {std::string(kListSourceSize, 's')}},
    };
    for (const Case& c : cases) {
        CPacketWriter writer;
        EXPECT_FALSE(WriteContentList(writer, *c.archives, c.sources)) << c.name;
        // Nothing may be written even when the fault lies in the last part, the sources. The
        // writer therefore has to check everything before its first bit, and a caller can go on
        // using the packet after a refusal.
        EXPECT_TRUE(PacketBytes(writer).empty()) << c.name;
    }
    CPacketWriter writer;
    // 255 is the largest count that fits in one byte, and both lists may reach it together.
    // Repeated names are accepted as well, since all the archives here are the same record.
    EXPECT_TRUE(WriteContentList(writer, ArchiveRecordList(255, one[0]), std::vector<std::string>(255, "x")));
}
