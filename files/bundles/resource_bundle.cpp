#include "files/bundles/resource_bundle.h"

#include <cstring>
#include <new>

#include "core/base/le_fields.h"
#include "core/memory/object_pool.h"
#include "files/bundles/window_in_stream.h"
#include "files/resources/resource_mgr.h"
#include "files/streams/stream_copy.h"

namespace {

constexpr std::uint32_t kBundlesPerBlock = 2;
// Limits for a stream that cannot tell its length, so that the file alone
// never chooses how much is allocated.
constexpr std::uint64_t kUnknownLengthMaxNames = 16u << 20;
constexpr std::uint64_t kUnknownLengthMaxMembers = 1u << 20;

CObjectPool<CResourceBundle>& BundlePool() {
    static CObjectPool<CResourceBundle> pool(kBundlesPerBlock);
    return pool;
}

}  // namespace

CResourceBundle* CResourceBundle::Create(IResourceLoadContext* context) { return BundlePool().Make(context); }

std::uint32_t CResourceBundle::GetLiveCount() { return BundlePool().InUse(); }

CResourceBundle::CResourceBundle(IResourceLoadContext* context) : context_(context) {
    if (context_) context_->AddRef();
}

CResourceBundle::~CResourceBundle() {
    if (context_) context_->Release();
}

void CResourceBundle::Release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) BundlePool().Destroy(this);
}

ResourceBundleStats CResourceBundle::GetStats() {
    CScopedLock guard(lock_);
    return {processed_, loaded_, static_cast<std::uint32_t>(members_.size()), memory_};
}

void CResourceBundle::Cancel() {
    CScopedLock guard(lock_);
    cancelled_ = true;
}

bool CResourceBundle::IsCancelled() {
    CScopedLock guard(lock_);
    return cancelled_;
}

void CResourceBundle::CountProcessed() {
    CScopedLock guard(lock_);
    ++processed_;
}

void CResourceBundle::MarkLoaded(const char* memberName, std::uint32_t memory) {
    CScopedLock guard(lock_);
    for (Member& member : members_) {
        if (member.name != memberName || member.loaded) continue;
        member.loaded = true;
        ++loaded_;
        memory_ += memory;
        return;
    }
}

void CResourceBundle::UnloadMembers() {
    // Unloading may cancel a queued load, which takes the loader's locks:
    // the marks are taken under the bundle lock, the loads dropped after it.
    std::vector<const char*> names;
    {
        CScopedLock guard(lock_);
        for (Member& member : members_) {
            if (!member.loaded) continue;
            names.push_back(member.name);
            member.loaded = false;
        }
    }
    CResourceMgr& mgr = GetResourceMgr();
    for (const char* name : names) {
        if (CResource* resource = mgr.GetResource(name)) {
            mgr.UnloadResource(resource);
            resource->Release();
        }
    }
}

bool CResourceBundle::ReadTable(IInStream& stream) {
    CLEFieldReader in(stream);
    const std::uint32_t count = in.U32();
    const std::uint32_t namesSize = in.U32();
    if (in.Failed()) return false;
    const std::uint64_t remaining = in.Remaining();
    const bool lengthKnown = remaining != UINT64_MAX;
    if (lengthKnown) {
        if (namesSize > remaining || count > (remaining - namesSize) / kBundleMemberMinSize) return false;
    } else if (namesSize > kUnknownLengthMaxNames || count > kUnknownLengthMaxMembers) {
        return false;
    }

    std::vector<Member> members;
    std::vector<char> names;
    try {
        members.resize(count, Member{nullptr, false});
        names.resize(namesSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (namesSize > 0 && stream.Read(names.data(), namesSize) != QV_OK) return false;
    for (Member& member : members) {
        const std::uint32_t offset = in.U32();
        if (in.Failed() || offset >= namesSize) return false;
        // A name must end inside the table.
        if (!std::memchr(names.data() + offset, 0, namesSize - offset)) return false;
        member.name = names.data() + offset;
    }

    CScopedLock guard(lock_);
    // The names' storage moves with the vector, so the pointers stay valid.
    members_.swap(members);
    names_.swap(names);
    processed_ = loaded_ = memory_ = 0;
    return true;
}

bool CResourceBundle::LoadMember(IInStream& stream, std::uint32_t index, bool* cancelled) {
    CLEFieldReader in(stream);
    const std::uint32_t size = in.U32();
    if (in.Failed()) return false;
    // A member cut short is never handed to its type.
    if (size > in.Remaining()) return false;
    const char* const name = members_[index].name;

    CResourceMgr& mgr = GetResourceMgr();
    IResourceType* type = nullptr;
    mgr.FindTypeForName(name, &type);
    CResourceLoadJob* job = type ? mgr.MakeJob(type, context_) : nullptr;
    if (type) type->Release();  // the job holds its own
    if (!job) {
        if (!SkipStreamBytes(&stream, size)) return false;
        CountProcessed();
        return true;
    }

    CWindowInStream window(stream, size);
    job->data = job->type->Load(&window, job->context);
    if (window.ErrorStatus()) {
        // Whatever the type made of a damaged member is not loaded.
        if (job->data) job->type->Discard(job->data, job->context);
        job->data = nullptr;
        mgr.ReleaseJob(job);
        // A failing source leaves nothing after it to trust. A type that only
        // read past its own member loses that member: the source still
        // stands inside it, so the rest of the bundle reads as usual.
        if (window.SourceFailed()) return false;
        if (!SkipStreamBytes(&stream, size - window.Consumed())) return false;
        CountProcessed();
        return true;
    }
    if (!job->data) {
        mgr.ReleaseJob(job);
    } else {
        CScopedLock guard(lock_);
        if (cancelled_) {
            job->type->Discard(job->data, job->context);
            job->data = nullptr;
            mgr.ReleaseJob(job);
            *cancelled = true;
            return true;
        }
        mgr.HandOverBundleMember(job, this, name);
    }
    if (window.Consumed() < size && !SkipStreamBytes(&stream, size - window.Consumed())) return false;
    CountProcessed();
    return true;
}

bool CResourceBundle::Load(IInStream* stream) {
    if (!stream || !context_) return false;
    CLEFieldReader in(*stream);
    const std::uint32_t magic = in.U32();
    const std::uint32_t version = in.U32();
    if (in.Failed() || magic != kBundleMagic || version != kBundleVersion) return false;
    if (!ReadTable(*stream)) return false;
    // The table is fixed from here on; only the marks change under the lock.
    const auto count = static_cast<std::uint32_t>(members_.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        if (IsCancelled()) return true;
        bool cancelled = false;
        if (!LoadMember(*stream, i, &cancelled)) return false;
        if (cancelled) return true;
    }
    return true;
}
