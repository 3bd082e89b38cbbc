// The server's object ids: which id each sequence of requests is handed,
// and what happens when the clients' per-id arrays cannot follow.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/clients/server_client.h"
#include "server/ids/object_ids.h"

namespace {

// Runs a sequence of requests and writes what each gave, separated by
// spaces: the id (decimal), "ERROR", "OOM", or "-" for requests without an
// answer. Requests: "any", "id:N", "new", "free:N", "reserve:N" (N decimal).
std::string RunRequests(CObjectIds& ids, const std::string& requests) {
    // Maps an id to the record it was handed out with, so that "free:N" can find the record FreeID
    // needs. Ids made by "new" are not entered, because they have not been handed out; a sequence
    // should free only ids it got from "any" or "id:N".
    std::map<std::uint16_t, ObjectIdRecord*> held;
    std::istringstream words(requests);
    std::string out;
    std::string word;
    auto answer = [&](QVResult result, ObjectIdRecord* record) {
        if (result == QV_OK) {
            held[record->Id()] = record;
            return std::to_string(record->Id());
        }
        // A result other than these two shows as "?", which matches no expected answer and so
        // fails the case.
        return std::string(result == QV_OUTOFMEMORY ? "OOM" : result == QV_ERROR ? "ERROR" : "?");
    };
    while (words >> word) {
        const std::size_t colon = word.find(':');
        const std::string verb = word.substr(0, colon);
        // The cast keeps 16 bits, enough for 65535. A request without a colon gets 0, which "any"
        // and "new" do not use.
        const auto number = colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoul(word.substr(colon + 1)));
        std::string said = "-";
        ObjectIdRecord* record = nullptr;
        if (verb == "any" || verb == "id") {
            const QVResult result = ids.AllocateID(&record, verb == "any" ? kAnyObjectId : number);
            said = answer(result, record);
        } else if (verb == "new") {
            const QVResult result = ids.CreateNewID(&record);
            // The prefix sets an id that was only made apart from one that was handed out: "new0"
            // is still free, "0" is in use.
            said = result == QV_OK ? "new" + std::to_string(record->Id()) : answer(result, nullptr);
        } else if (verb == "free") {
            ids.FreeID(held[number]);
            held.erase(number);
        } else if (verb == "reserve") {
            said = ids.ReserveID(number) ? "-" : "not-free";
        }
        out += (out.empty() ? "" : " ") + said;
    }
    return out;
}

// The answers hold one word per request, in the same order, so a wrong id shows at its place in
// the sequence.
struct IdCase {
    const char* name;
    const char* requests;
    const char* answers;
};

// The free list works as a stack. After 0, 1 and 2 are handed out, freeing 0 and then 2 puts 2 on
// top, so the next three requests give 2, 0 and the new id 3. In the same way "id:5" makes 0 to 5
// and leaves 4 on top: the next two give 4 and 3, "id:2" takes 2 out of the middle, and 1 follows.
// Asking for 65535 gives the same as "any".
const IdCase kIdCases[] = {
    {"new ids count up from 0", "any any any", "0 1 2"},
    {"the last freed id first", "any any any free:0 free:2 any any any", "0 1 2 - - 2 0 3"},
    {"a specific id makes those below it, which stay free", "id:5 any any id:2 any", "5 4 3 2 1"},
    {"a specific id below those made", "any any any free:1 id:1 any", "0 1 2 - 1 3"},
    {"a specific id in use", "any id:0 any", "0 ERROR 1"},
    {"a reserved id is skipped until it is asked for", "any any free:1 free:0 reserve:0 any any id:0",
     "0 1 - - - 1 2 0"},
    {"only a free id can be reserved", "any reserve:0 reserve:7", "0 not-free not-free"},
    {"an id past the last one makes nothing", "id:65534 id:65535 any", "ERROR 0 1"},
    {"a made id is free and first", "new new any any any", "new0 new1 1 0 2"},
};

class ObjectIdSequence : public ::testing::TestWithParam<IdCase> {};

TEST_P(ObjectIdSequence, HandsOutTheseIds) {
    // A fresh set for each case, since the expected answers count from id 0.
    CObjectIds ids;
    EXPECT_EQ(RunRequests(ids, GetParam().requests), GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(ObjectIds, ObjectIdSequence, ::testing::ValuesIn(kIdCases),
                         [](const ::testing::TestParamInfo<IdCase>& info) {
                             std::string name;
                             // The test framework accepts only letters, digits and underscores in
                             // these names and wants them unique. "a specific id in use" becomes
                             // "a_specific_id_in_use"; two cases that differ only in punctuation
                             // would clash.
                             for (const char c : std::string(info.param.name)) name += std::isalnum(c) ? c : '_';
                             return name;
                         });

TEST(ObjectIds, TheLastIdIs0xFFFDAndThenNoneIsLeft) {
    CObjectIds ids;
    ObjectIdRecord* record = nullptr;
    // ASSERT ends the test at the first wrong id; EXPECT could report tens of thousands of
    // failures here.
    for (std::uint32_t expected = 0; expected <= kLastObjectId; ++expected) {
        ASSERT_EQ(ids.AllocateID(&record, kAnyObjectId), QV_OK);
        ASSERT_EQ(record->Id(), expected);
    }
    EXPECT_EQ(ids.AllocateID(&record, kAnyObjectId), QV_ERROR);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(ids.CreateNewID(&record), QV_ERROR);
    // Ids start at 0, so the count is one more than the last id: 0xFFFD + 1 = 65534. The failed
    // requests before this line added nothing.
    EXPECT_EQ(ids.GetIdsCreated(), kLastObjectId + 1);
    // A specific request for an id in use, and one that cannot exist, end.
    EXPECT_EQ(ids.AllocateID(&record, 0xFFFD), QV_ERROR);
    EXPECT_EQ(ids.AllocateID(&record, 0xFFFE), QV_ERROR);
    EXPECT_EQ(ids.GetUsedCount(), kLastObjectId + 1);
    EXPECT_EQ(ids.GetFreeCount(), 0u);
}

// The table entry of an id says what it names; a freed id names nothing.
TEST(ObjectIds, TheTableNamesObjectsByTheirId) {
    CObjectIds ids;
    ObjectIdRecord* record = nullptr;
    ASSERT_EQ(ids.AllocateID(&record, 3), QV_OK);
    int object = 0;
    // Only the address matters: the test compares it and does not use it as an object.
    auto* const item = reinterpret_cast<CQVObject*>(&object);
    ids.SetEntry(3, kObjectIdObject, item);
    EXPECT_EQ(ids.FindObject(3), item);
    // Id 2 was made on the way to 3, so it has an entry although it was not handed out. FindObject
    // gives null for it because its kind is not an object, even with a pointer set.
    ids.SetEntry(2, kObjectIdSound, item);
    EXPECT_EQ(ids.FindObject(2), nullptr);
    EXPECT_EQ(ids.FindEntry(2)->kind, kObjectIdSound);
    // Id 4 was never made and has no entry at all, while the freed id 3 below keeps its entry with
    // the empty kind.
    EXPECT_EQ(ids.FindEntry(4), nullptr);
    EXPECT_EQ(ids.FindObject(0xFFFF), nullptr);
    ids.FreeID(record);
    EXPECT_EQ(ids.FindObject(3), nullptr);
    EXPECT_EQ(ids.FindEntry(3)->kind, kObjectIdEmpty);
}

struct Growth {
    std::vector<std::uint32_t> asked;
    bool succeed = true;
};

// Notes the count asked for before answering, so refused requests are recorded too. The context
// must be the Growth passed to SetGrowth.
bool Grow(void* context, std::uint32_t count) {
    auto* const growth = static_cast<Growth*>(context);
    growth->asked.push_back(count);
    return growth->succeed;
}

// The arrays grow when the ids made pass their capacity, to ids made + 40.
TEST(ObjectIds, ClientArraysGrowWithTheIdsMade) {
    CObjectIds ids;
    Growth growth;
    ids.SetGrowth(Grow, &growth);
    ObjectIdRecord* record = nullptr;
    // Asking for 199 makes 200 ids, 0 to 199, which still fit the initial capacity.
    ASSERT_EQ(ids.AllocateID(&record, 199), QV_OK);
    EXPECT_TRUE(growth.asked.empty());
    EXPECT_EQ(ids.GetStateCapacity(), kInitialObjectStateCapacity);
    // Now 201 ids are made, one too many, so 201 + 40 = 241 is asked for. The request for 260
    // further down makes 261, past 241, and asks for 301.
    ASSERT_EQ(ids.AllocateID(&record, 200), QV_OK);
    EXPECT_EQ(growth.asked, std::vector<std::uint32_t>{241});
    EXPECT_EQ(ids.GetStateCapacity(), 241u);
    ASSERT_EQ(ids.AllocateID(&record, 260), QV_OK);
    EXPECT_EQ(growth.asked, (std::vector<std::uint32_t>{241, 301}));
}

// An id the clients' arrays cannot hold is not handed out, and is the
// first one given once they can.
TEST(ObjectIds, AnIdIsNotHandedOutWhenTheClientArraysCannotGrow) {
    CObjectIds ids;
    Growth growth;
    growth.succeed = false;
    ids.SetGrowth(Grow, &growth);
    ObjectIdRecord* record = nullptr;
    EXPECT_EQ(ids.AllocateID(&record, 200), QV_OUTOFMEMORY);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(growth.asked, std::vector<std::uint32_t>{241});
    EXPECT_EQ(ids.GetStateCapacity(), kInitialObjectStateCapacity);
    // The ids stay made after the failure: 0 to 200 exist, all of them free.
    EXPECT_EQ(ids.GetIdsCreated(), 201u);
    EXPECT_EQ(ids.GetUsedCount(), 0u);
    EXPECT_EQ(ids.FreeList().First()->Id(), 200);
    growth.succeed = true;
    // No new id is made here, yet the growth is tried again, because id 200 still lies past the
    // old capacity.
    ASSERT_EQ(ids.AllocateID(&record, kAnyObjectId), QV_OK);
    EXPECT_EQ(record->Id(), 200);
    EXPECT_EQ(ids.GetStateCapacity(), 241u);
}

// Every client's array grows to the count, keeping its entries; one that is
// long enough already stays as it is.
TEST(ObjectIds, ClientObjectStatesGrowKeepingWhatTheyHold) {
    CountedRing<CServerClient> clients;
    CServerClient shortOne;
    CServerClient longOne;
    ASSERT_TRUE(shortOne.InitObjectStates(3));
    ASSERT_TRUE(longOne.InitObjectStates(10));
    shortOne.GetObjectStates()[2] = {7, 8};
    clients.PushBack(shortOne.link);
    clients.PushBack(longOne.link);
    // An unchanged address shows that the longer array was not allocated anew.
    const ServerObjectState* const kept = longOne.GetObjectStates();
    ASSERT_TRUE(sm_GrowObjectStates(clients, 6));
    ASSERT_EQ(shortOne.GetObjectStateCount(), 6u);
    EXPECT_EQ(shortOne.GetObjectStates()[2].lastSentMs, 7u);
    EXPECT_EQ(shortOne.GetObjectStates()[2].lastFullSendMs, 8u);
    for (std::uint32_t i = 3; i < 6; ++i) EXPECT_EQ(shortOne.GetObjectStates()[i].lastSentMs, 0u);
    EXPECT_EQ(longOne.GetObjectStates(), kept);
    EXPECT_EQ(longOne.GetObjectStateCount(), 10u);
    // The clients are destroyed before the ring, which was declared first, so they are taken out
    // while both still exist.
    clients.Remove(shortOne.link);
    clients.Remove(longOne.link);
}

}  // namespace
