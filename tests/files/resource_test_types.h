// Fakes for the resource tests: a resource type that records every call (with
// the thread it ran on) and can hold its Load at a gate, a load context that
// counts its references, a listener, and a folder of resource files mounted
// in the file manager.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/console/console_print.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "qv_resource.h"

namespace resource_test {

// A file whose text starts with this fails in Load; with the second, in
// Finalize.
inline constexpr const char* kFailLoad = "fail-load";
inline constexpr const char* kFailFinalize = "fail-finalize";

struct Call {
    std::string what;  // "Load", "Finalize", "Discard", "Free"
    std::string tag;   // the file's text
    std::thread::id thread;
};

// What Load makes: the file's text.
struct FakeData {
    std::string text;
    bool finalised = false;
};

// Holds every Load that reaches it while closed.
class Gate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Loader side.
    void Pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // True once `count` loads have reached the gate (waits up to 10 s).
    bool WaitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int arrived_ = 0;
};

class FakeType final : public IResourceType {
public:
    // A new type with one reference (the caller's).
    static FakeType* Make() { return new FakeType(); }

    void AddRef() override { refs_.fetch_add(1); }
    void Release() override {
        if (refs_.fetch_sub(1) == 1) delete this;
    }
    void* Load(IInStream* stream, IResourceLoadContext*) override {
        std::string text(static_cast<std::size_t>(stream->GetLen()), '\0');
        if (!text.empty()) stream->Read(text.data(), static_cast<std::uint32_t>(text.size()));
        Record("Load", text);
        gate.Pass();
        if (text.rfind(kFailLoad, 0) == 0) return nullptr;
        return new FakeData{text};
    }
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override {
        auto* data = static_cast<FakeData*>(loaded);
        Record("Finalize", data->text);
        if (data->text.rfind(kFailFinalize, 0) == 0) {
            delete data;
            return nullptr;
        }
        data->finalised = true;
        return data;
    }
    void Discard(void* loaded, IResourceLoadContext*) override {
        auto* data = static_cast<FakeData*>(loaded);
        Record("Discard", data->text);
        delete data;
    }
    bool CanFreeNow(void*) override { return canFree.load(); }
    void Free(void* data, IResourceLoadContext*) override {
        auto* fake = static_cast<FakeData*>(data);
        Record("Free", fake->text);
        delete fake;
    }
    std::uint32_t GetMemory(void* data) override {
        return static_cast<std::uint32_t>(static_cast<FakeData*>(data)->text.size());
    }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // The tags of the calls of one kind, in order.
    std::vector<std::string> Tags(const std::string& what) {
        std::vector<std::string> tags;
        for (const Call& call : Calls()) {
            if (call.what == what) tags.push_back(call.tag);
        }
        return tags;
    }
    int Count(const std::string& what, const std::string& tag) {
        int n = 0;
        for (const Call& call : Calls()) n += call.what == what && call.tag == tag;
        return n;
    }
    int Count(const std::string& what) { return static_cast<int>(Tags(what).size()); }
    int GetRefCount() const { return refs_.load(); }

    Gate gate;
    std::atomic<bool> canFree{true};

private:
    FakeType() = default;
    ~FakeType() = default;

    void Record(const char* what, const std::string& tag) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({what, tag, std::this_thread::get_id()});
    }

    std::atomic<int> refs_{1};
    std::mutex mutex_;
    std::vector<Call> calls_;
};

// Counts its references and never deletes itself, so a test can see them
// balance. One for the process: jobs that outlive a test release it at exit.
class FakeContext final : public IResourceLoadContext {
public:
    static FakeContext& Shared() {
        static FakeContext* const context = new FakeContext();
        return *context;
    }
    void AddRef() override { refs.fetch_add(1); }
    void Release() override { refs.fetch_sub(1); }
    std::atomic<int> refs{1};
};

class FakeListener final : public IResourceListener {
public:
    void AddRef() override {}
    void Release() override {}
    void OnResourceTouched(const char* name) override { names.push_back(name); }
    std::vector<std::string> names;
};


// Polls until the condition holds; false after 10 s.
inline bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The threads of this process named "ResourceLoader".
inline int CountLoaderThreads() {
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (const dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == "ResourceLoader";
    }
    ::closedir(tasks);
    return count;
}

// A folder of resource files mounted in the file manager, a fake type
// registered for "fak" and a load context set; everything is taken down
// again at the end.
class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        type = FakeType::Make();
        ASSERT_TRUE(Mgr().RegisterType("fak", type));
        type->Release();  // the manager keeps the type alive until exit
        ASSERT_NE(GetFileMgr().AddTree(folder.Disk().c_str()), nullptr);
        Mgr().SetLoadContext(&context);
    }
    void TearDown() override {
        type->gate.Open();
        Mgr().Term();
        Mgr().SetLoadContext(nullptr);
        GetFileMgr().Term();
    }

    static CResourceMgr& Mgr() { return GetResourceMgr(); }

    // A file whose text is its tag (the name without folder and extension,
    // unless given).
    void AddFile(const std::string& name, const std::string& text = "") {
        std::string disk = name;
        for (char& c : disk) {
            if (c == '\\') c = '/';
        }
        const std::size_t slash = disk.rfind('/');
        if (slash != std::string::npos) folder.MakeFolder(disk.substr(0, slash));
        folder.WriteFile(disk, text.empty() ? Tag(name) : text);
    }
    static std::string Tag(const std::string& name) {
        const std::size_t start = name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1;
        return name.substr(start, name.rfind('.') - start);
    }

    // The resource of a name, with a reference held by the fixture until
    // the test ends or Drop is called.
    CResource* Get(const std::string& name) {
        CResource* resource = Mgr().GetResource(name.c_str());
        EXPECT_NE(resource, nullptr);
        return resource;
    }
    static std::string DataText(CResource* resource) {
        void* data = resource->GetData();
        if (!data) return "";
        const std::string text = static_cast<FakeData*>(data)->text;
        resource->UnloadIfUnused();
        return text;
    }
    bool WaitForLoader() {
        return WaitUntil([] { return GetResourceMgr().GetPendingCount() == 0; });
    }

    TempFolder folder;
    FakeType* type = nullptr;
    FakeContext& context = FakeContext::Shared();
};

}  // namespace resource_test
