// The HTTP download task against the loopback server: bodies stored as
// received, failures as error 3, redirects, time-outs and refused schemes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/transfer/client_content_mgr.h"
#include "net/transfer/http_download_task.h"
#include "transfer_support/loopback_http_server.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

namespace {

// Turns file bytes into a string, so they can be compared with the route pieces and used as one.
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

// Gives a test its own working folder and loopback server, with limits it may tighten before it
// creates a task. Run drives the task by calling Think until it is done or has failed.
class HttpDownloadThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Running());
        // Keeps libcurl from using a proxy set in the environment, which could not reach this
        // machine's loopback server.
        limits.noProxy = "*";
        limits.connectTimeoutMs = 5000;
        limits.stallSeconds = 10;
    }
    // Runs the task until it ends (bounded).
    void Run(CHttpDownloadTask& task) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Both end states leave the loop. If the 30 seconds run out first, Run returns without an
        // error of its own, and the state check in the calling test fails instead.
        while (task.GetState() != kTaskDone && task.GetState() != kTaskFailed &&
               std::chrono::steady_clock::now() < deadline) {
            task.Think();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Tests that run several tasks use the same destination for them, so a leftover file matters:
    // some remove it first, others check that it is replaced.
    std::string Dest() const { return work.Disk("a.download.tmp"); }

    WorkingFolder work;
    LoopbackHttpServer server;
    HttpTransferLimits limits;
};

// The pieces are sent with pauses, so the body arrives in several reads that have to be appended
// in order. The expected size is 1000 + 1000 + 500 = 2500.
TEST_F(HttpDownloadThreads, BodyInPiecesMakesOneFile) {
    HttpRoute route;
    route.pieces = {Repeat('a', 1000), Repeat('b', 1000), Repeat('c', 500)};
    route.pauseMs = 30;
    server.SetRoute("/a.qvar", route);
    CHttpDownloadTask task(server.Url("/a.qvar").c_str(), Dest().c_str(), 2500, true, limits);
    EXPECT_EQ(task.GetState(), kTaskIdle);
    task.Start();
    // Start returns before the answer is in. The result comes later, through Think.
    EXPECT_EQ(task.GetState(), kTaskStarting);
    Run(task);
    EXPECT_EQ(task.GetState(), kTaskDone);
    EXPECT_EQ(task.GetResult(), 0);
    EXPECT_EQ(task.GetBytesDone(), 2500u);
    EXPECT_EQ(Text(ReadDisk(Dest())), Repeat('a', 1000) + Repeat('b', 1000) + Repeat('c', 500));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // header text begins with the status line.
    EXPECT_EQ(task.GetHeaderText().rfind("HTTP/1.1 200", 0), 0u);
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].headers.find("Accept-Encoding: gzip\r\n"), std::string::npos);
}

TEST_F(HttpDownloadThreads, AFailureAfterDataIsAnHttpErrorAndARetryReplacesTheFile) {
    HttpRoute broken;
    broken.pieces = {Repeat('x', 1000), Repeat('y', 1500)};
    broken.pauseMs = 20;
    // The connection closes after 1500 of the 2500 bytes: the first piece and a third of the
    // second.
    broken.closeAfter = 1500;
    server.SetRoute("/broken", broken);
    CHttpDownloadTask first(server.Url("/broken").c_str(), Dest().c_str(), 2500, true, limits);
    first.Start();
    Run(first);
    EXPECT_EQ(first.GetState(), kTaskFailed);
    EXPECT_EQ(first.GetError(), kTaskErrorHttp);
    EXPECT_NE(first.GetResult(), 0);
    // The failed task leaves its partial file behind. The retry writes 700 bytes to the same path,
    // so without truncation the tail of the longer partial file could stay after the new data.
    EXPECT_GT(ReadDisk(Dest()).size(), 0u);

    HttpRoute good;
    good.pieces = {Repeat('g', 700)};
    server.SetRoute("/good", good);
    CHttpDownloadTask retry(server.Url("/good").c_str(), Dest().c_str(), 700, true, limits);
    retry.Start();
    Run(retry);
    EXPECT_EQ(retry.GetState(), kTaskDone);
    EXPECT_EQ(Text(ReadDisk(Dest())), Repeat('g', 700));
}

TEST_F(HttpDownloadThreads, FailedRequestsAreHttpErrors) {
    HttpRoute missing;
    missing.status = 404;
    missing.pieces = {"no such archive"};
    server.SetRoute("/missing", missing);
    HttpRoute stalled;
    stalled.pieces = {Repeat('s', 100), Repeat('t', 100)};
    // The server stops sending without closing the connection, so the speed limit set below is
    // what ends this request.
    stalled.stall = true;
    server.SetRoute("/stalled", stalled);
    HttpRoute toFile;
    toFile.status = 302;
    // A server answer must not be able to turn a web download into a read of a local file.
    toFile.headers = {"Location: file:///etc/hostname"};
    server.SetRoute("/to-file", toFile);
    struct Case {
        const char* name;
        std::string url;
        // Whether a file is there after the failure. The stalled answer is a good one that
        // delivers some data first, while an error status or a refused redirect does not create
        // the file.
        bool createsFile;
    };
    const Case cases[] = {
        {"404", server.Url("/missing"), false},
        {"stall", server.Url("/stalled"), true},
        {"redirect to file:", server.Url("/to-file"), false},
    };
    // libcurl averages the speed over the last seconds: a high floor makes
    // the stall show within the one second.
    limits.stallSeconds = 1;
    // The stalled route has 200 bytes at most, far below 1000 a second.
    limits.stallBytesPerSecond = 1000;
    for (const Case& c : cases) {
        // Without this, the file from the stalled case would still exist when the redirect case
        // checks that none was made.
        std::filesystem::remove(Dest());
        CHttpDownloadTask task(c.url.c_str(), Dest().c_str(), 5000, true, limits);
        task.Start();
        Run(task);
        EXPECT_EQ(task.GetState(), kTaskFailed) << c.name;
        EXPECT_EQ(task.GetError(), kTaskErrorHttp) << c.name;
        EXPECT_EQ(DiskExists(Dest()), c.createsFile) << c.name;
    }
}

// Sources come from the server: besides other schemes, a web URL with a
// space or control character (a header smuggled after CR LF) is refused.
TEST_F(HttpDownloadThreads, OtherSchemesFailAtOnceAndTouchNothing) {
    // The plain path does have a working route. A URL that was trimmed at the bad character and
    // then requested would succeed, so a failure here comes from the check of the URL itself.
    HttpRoute route;
    route.pieces = {"x"};
    server.SetRoute("/a.qvar", route);
    const std::string urls[] = {"file:///etc/hostname",
                                "ftp://127.0.0.1/a.qvar",
                                "FILE:///etc/hostname",
                                "",
                                "gopher://127.0.0.1/",
                                server.Url("/a.qvar\r\nX-Smuggled: 1"),
                                server.Url("/a.qvar HTTP/1.0"),
                                server.Url("/a.qvar\t"),
                                server.Url("/a.qvar\x7f")};
    for (const std::string& text : urls) {
        const char* const url = text.c_str();
        CHttpDownloadTask task(url, Dest().c_str(), 100, true, limits);
        task.Start();
        // The state is read straight after Start, without Run: the refusal happens before a
        // request is made.
        EXPECT_EQ(task.GetState(), kTaskFailed) << url;
        EXPECT_EQ(task.GetError(), kTaskErrorHttp) << url;
        // A failed task may still be given a Think call, and that must not start the download
        // after all.
        task.Think();
        EXPECT_FALSE(DiskExists(Dest())) << url;
    }
    // Proves that the refused web URLs did not reach the server in any form.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpDownloadThreads, ARedirectIsFollowed) {
    HttpRoute moved;
    moved.status = 302;
    // The location has no host, so it is resolved against the server that sent it.
    moved.headers = {"Location: /b.qvar"};
    server.SetRoute("/a.qvar", moved);
    HttpRoute target;
    target.pieces = {"the archive"};
    server.SetRoute("/b.qvar", target);
    // 11 is the length of "the archive", the body behind the redirect.
    CHttpDownloadTask task(server.Url("/a.qvar").c_str(), Dest().c_str(), 11, true, limits);
    task.Start();
    Run(task);
    EXPECT_EQ(task.GetState(), kTaskDone);
    EXPECT_EQ(Text(ReadDisk(Dest())), "the archive");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].path, "/b.qvar");
}

TEST_F(HttpDownloadThreads, AnUncreatableDestinationIsAnOpenError) {
    HttpRoute route;
    route.pieces = {Repeat('a', 300)};
    server.SetRoute("/a.qvar", route);
    // The parent folder does not exist and the task does not create it. The server's answer is
    // fine, so the error is kTaskErrorOpen and not kTaskErrorHttp.
    const std::string dest = work.Disk("no/such/folder/a.download.tmp");
    CHttpDownloadTask task(server.Url("/a.qvar").c_str(), dest.c_str(), 300, true, limits);
    task.Start();
    Run(task);
    EXPECT_EQ(task.GetState(), kTaskFailed);
    EXPECT_EQ(task.GetError(), kTaskErrorOpen);
}

// The server offers 8000 bytes for an archive announced with 100. The task stops with a read/write
// error, and the file stays within BodyLimit(100), so a source cannot fill the disk. The limit is
// asked of the task because a body may differ in size from the archive.
TEST_F(HttpDownloadThreads, ABodyFarPastTheArchiveSizeIsCut) {
    HttpRoute route;
    route.pieces = {Repeat('a', 4000), Repeat('b', 4000)};
    server.SetRoute("/a.qvar", route);
    CHttpDownloadTask task(server.Url("/a.qvar").c_str(), Dest().c_str(), 100, true, limits);
    task.Start();
    Run(task);
    EXPECT_EQ(task.GetState(), kTaskFailed);
    EXPECT_EQ(task.GetError(), kTaskErrorReadWrite);
    EXPECT_LE(ReadDisk(Dest()).size(), CHttpDownloadTask::BodyLimit(100));
}

// The size given to the task is that of the unpacked archive, while the stored body is the gzip
// data. The task therefore ends as done although the two differ, and unpacking is a later step of
// its own.
TEST_F(HttpDownloadThreads, AGzipEncodedBodyIsStoredRawAndInflatesToTheArchive) {
    const std::vector<std::uint8_t> archive = BuildArchive(MakeId(1), true, {{"readme.txt", Repeat('r', 5000)}});
    const std::vector<std::uint8_t> gz = Gzip(archive);
    HttpRoute route;
    route.headers = {"Content-Encoding: gzip"};
    route.pieces = {Text(gz)};
    server.SetRoute("/a.qvar", route);
    CHttpDownloadTask task(server.Url("/a.qvar").c_str(), Dest().c_str(), archive.size(), true, limits);
    task.Start();
    Run(task);
    ASSERT_EQ(task.GetState(), kTaskDone);
    EXPECT_EQ(ReadDisk(Dest()), gz);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    // Inflates from one file to another and reports the checksum and size of the unpacked data,
    // which are the values to compare with the archive's.
    ASSERT_TRUE(InflateDownload(Dest().c_str(), work.Disk("a.qvar").c_str(), archive.size(), &crc, &size));
    EXPECT_EQ(ReadDisk(work.Disk("a.qvar")), archive);
    EXPECT_EQ(crc, Crc(archive));
    EXPECT_EQ(size, archive.size());
}

// Start-up and shutdown are counted in pairs: after two starts and one shutdown requests still
// work, and the second shutdown ends that. Before the first start and after the last shutdown,
// plat_HttpGet gives null.
TEST(HttpClient, StartUpIsCounted) {
    HttpTransferLimits limits;
    limits.noProxy = "*";
    struct NoListener final : IHttpRequestListener {
        bool OnHttpProgress(CHttpRequest*, HttpProgressState, const void*, std::uint64_t, std::uint64_t,
                            std::uint64_t) override {
            return true;
        }
        void OnHttpComplete(CHttpRequest*, std::int32_t) override {}
    } listener;
    EXPECT_EQ(plat_HttpGet("http://127.0.0.1:1/", nullptr, limits, &listener), nullptr);
    ASSERT_TRUE(plat_HttpStartup());
    ASSERT_TRUE(plat_HttpStartup());
    plat_HttpShutdown();
    CHttpRequest* const request = plat_HttpGet("http://127.0.0.1:1/", nullptr, limits, &listener);
    EXPECT_NE(request, nullptr);
    // The request is cancelled before the last shutdown, so none is open when the count falls to
    // zero. The listener is a local and has to outlive the request.
    plat_HttpCancel(request);
    plat_HttpShutdown();
    EXPECT_EQ(plat_HttpGet("http://127.0.0.1:1/", nullptr, limits, &listener), nullptr);
    plat_HttpShutdown();  // one too many does nothing
    EXPECT_FALSE(plat_HttpIsWebUrl("file:///x"));
    // Schemes are compared without regard to case.
    EXPECT_TRUE(plat_HttpIsWebUrl("HTTPS://x"));
}

// Only a 2xx answer is a download: a redirect that goes nowhere or stays
// in a loop, a scheme other than http on redirect, or a head too large to
// keep must fail so that the next source is tried.
TEST_F(HttpDownloadThreads, AnswersThatAreNoDownloadAreHttpErrors) {
    struct Case {
        const char* path;
        int status;
        std::vector<std::string> headers;
    };
    // The cases cover a redirect without a target, a choice without a location, a loop, and
    // targets of other schemes. The last one answers 200, but with 1000 headers of about 100
    // bytes, roughly 100,000 bytes in all, so a good status alone is not enough.
    const Case cases[] = {
        {"/moved-nowhere", 302, {}},
        {"/choices", 300, {}},
        {"/loop", 302, {"Location: /loop"}},
        {"/to-ftp", 301, {"Location: ftp://127.0.0.1/a.qvar"}},
        {"/to-gopher", 307, {"Location: gopher://127.0.0.1/a"}},
        // Headers without end would only fill the memory.
        {"/endless-headers", 200, std::vector<std::string>(1000, "X-Filler: " + Repeat('f', 90))},
    };
    for (const Case& c : cases) {
        HttpRoute route;
        route.status = c.status;
        route.headers = c.headers;
        // The answers carry a body as well. It belongs to the error or redirect page and must not
        // pass for the archive.
        route.pieces = {"this is no archive"};
        server.SetRoute(c.path, route);
    }
    for (const Case& c : cases) {
        std::filesystem::remove(Dest());
        CHttpDownloadTask task(server.Url(c.path).c_str(), Dest().c_str(), 5000, true, limits);
        task.Start();
        Run(task);
        EXPECT_EQ(task.GetState(), kTaskFailed) << c.path;
        EXPECT_EQ(task.GetError(), kTaskErrorHttp) << c.path;
    }
}

// The download file is the body, even an empty one: nothing left from an
// earlier attempt survives a successful answer.
TEST_F(HttpDownloadThreads, AnEmptyBodyLeavesAnEmptyFile) {
    // A route without pieces sends an empty body.
    HttpRoute route;
    server.SetRoute("/empty.qvar", route);
    // Puts 600 bytes at the destination, exactly the expected size. If the task left the file
    // alone because no data came, the old content would look like a complete download.
    WriteDisk(Dest(), Pattern(600));
    CHttpDownloadTask task(server.Url("/empty.qvar").c_str(), Dest().c_str(), 600, true, limits);
    task.Start();
    Run(task);
    // The task counts a complete answer as done even with 0 of the expected 600 bytes. Judging
    // whether the content is the wanted archive is left to the code that uses the file.
    EXPECT_EQ(task.GetState(), kTaskDone);
    EXPECT_TRUE(DiskExists(Dest()));
    EXPECT_TRUE(ReadDisk(Dest()).empty());
}
