// The client content-transfer manager with web sources on the loopback
// server: the next source after a failure, then the server, and the first
// source again for the next archive.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "net/transfer/http_download_task.h"
#include "transfer_support/client_content_fixture.h"
#include "transfer_support/loopback_http_server.h"

using namespace transfer_test;

class ClientContentHttpThreads : public ClientContentFixture {
protected:
    void SetUp() override {
        ClientContentFixture::SetUp();
        ASSERT_TRUE(server.Running());
        Settings(true, true, 100000000);
    }
    // Updates until the condition holds (bounded).
    bool UpdateUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            mgr.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool Heard(const std::string& event) const {
        return std::find(notify.events.begin(), notify.events.end(), event) != notify.events.end();
    }
    void Serve(const std::string& path, const std::vector<std::uint8_t>& body) {
        HttpRoute route;
        route.pieces = {std::string(body.begin(), body.end())};
        server.SetRoute(path, route);
    }
    std::vector<std::string> RequestedPaths() const {
        std::vector<std::string> paths;
        for (const RecordedRequest& request : server.Requests()) paths.push_back(request.path);
        return paths;
    }

    LoopbackHttpServer server;
};

TEST_F(ClientContentHttpThreads, AFailedSourceGivesWayToTheNextAndTheNextArchiveStartsAtTheFirst) {
    const OfferedArchive a = MakeOffered("a.qvar", 1, true, "a.txt");
    const OfferedArchive b = MakeOffered("b.qvar", 2, true, "b.txt");
    Serve("/two/a.qvar", a.gz);
    Serve("/one/b.qvar", b.bytes);  // a plain body passes through
    ListContent list;
    list.archives = {EntryOf(a), EntryOf(b)};
    list.sources = {server.Url("/one"), server.Url("/two/")};
    Receive(list);
    ASSERT_TRUE(UpdateUntil([&] { return Heard("all done") || Heard("status 7"); }));
    EXPECT_TRUE(Heard("all done"));
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/one/a.qvar", "/two/a.qvar", "/one/b.qvar"}));
    EXPECT_EQ(ReadDisk(FinalDisk(a)), a.bytes);
    EXPECT_EQ(ReadDisk(FinalDisk(b)), b.bytes);
    EXPECT_EQ(SentToServer(), std::vector<std::string>{"sub-type 3"});
    for (const char* member : {"a.txt", "b.txt"}) {
        IInStream* stream = files.OpenFile(member);
        ASSERT_NE(stream, nullptr) << member;
        stream->Release();
    }
}

// A partial web download is no start of the server's stream: it goes
// before the server is asked, from offset 0.
TEST_F(ClientContentHttpThreads, WhenEverySourceFailsTheServerSendsItFromTheStart) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    HttpRoute broken;
    broken.pieces = {std::string(a.gz.begin(), a.gz.end())};
    broken.closeAfter = 700;
    server.SetRoute("/two/a.qvar", broken);
    ListContent list;
    list.archives = {EntryOf(a)};
    list.sources = {server.Url("/one"), server.Url("/two")};
    Receive(list);
    ASSERT_TRUE(UpdateUntil([&] { return !SentToServer().empty() || Heard("status 7"); }));
    EXPECT_EQ(RequestedPaths(), (std::vector<std::string>{"/one/a.qvar", "/two/a.qvar"}));
    EXPECT_EQ(SentToServer(), std::vector<std::string>{RequestOf(a, 0)});
    ServeChunks(a.gz);
    EXPECT_TRUE(Heard("all done"));
    EXPECT_EQ(ReadDisk(FinalDisk(a)), a.bytes);
}

TEST_F(ClientContentHttpThreads, AWebDownloadThatFailsItsCheckStopsTheRun) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    Serve("/one/a.qvar", MakeOffered("a.qvar", 5).gz);  // another archive under the same name
    ListContent list;
    list.archives = {EntryOf(a)};
    list.sources = {server.Url("/one")};
    Receive(list);
    ASSERT_TRUE(UpdateUntil([&] { return Heard("all done") || Heard("status 7"); }));
    EXPECT_TRUE(Heard("status 7"));
    EXPECT_FALSE(DiskExists(FinalDisk(a)));
    EXPECT_FALSE(DiskExists(TempDisk(a)));
    EXPECT_TRUE(SentToServer().empty());
}

// A web download that fails for another reason than HTTP ends the run and
// leaves nothing a later download from the server would resume.
TEST_F(ClientContentHttpThreads, AnOversizedWebBodyEndsTheRunAndIsDeleted) {
    const OfferedArchive a = MakeOffered("a.qvar", 1);
    Serve("/one/a.qvar", Pattern(CHttpDownloadTask::BodyLimit(a.bytes.size()) + 5000));
    ListContent list;
    list.archives = {EntryOf(a)};
    list.sources = {server.Url("/one")};
    Receive(list);
    ASSERT_TRUE(UpdateUntil([&] { return Heard("all done") || Heard("status 7"); }));
    EXPECT_TRUE(Heard("status 7"));
    EXPECT_FALSE(DiskExists(TempDisk(a)));
    EXPECT_TRUE(SentToServer().empty());
}

// A name may hold '#', '?', '%' or spaces: the request still names the
// file and nothing else.
TEST_F(ClientContentHttpThreads, NamesAreRequestedPercentEncoded) {
    const OfferedArchive a = MakeOffered("map #2?v=1 100%.qvar", 1);
    Serve("/one/map%20%232%3Fv%3D1%20100%25.qvar", a.gz);
    ListContent list;
    list.archives = {EntryOf(a)};
    list.sources = {server.Url("/one")};
    Receive(list);
    ASSERT_TRUE(UpdateUntil([&] { return Heard("all done") || Heard("status 7"); }));
    EXPECT_TRUE(Heard("all done"));
    EXPECT_EQ(RequestedPaths(), std::vector<std::string>{"/one/map%20%232%3Fv%3D1%20100%25.qvar"});
    EXPECT_EQ(ReadDisk(FinalDisk(a)), a.bytes);
}
