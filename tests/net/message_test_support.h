// Fakes for the message tests: a compression whose rotation bytes the test
// chooses, objects named by ids or by type and id, a world that packs
// positions by a fixed scale, a handle translator, and a fixture that
// installs them and takes them down again.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "net/messages/message_factory.h"
#include "net/messages/message_hooks.h"
#include "net/packets/packet.h"
#include "qv_compress.h"

namespace message_test {

// Vectors pass as their x in the major (y and z as whole minors); rotations
// pack to the bytes the test set and unpack to whatever it set.
class FakeCompress final : public ICompress {
public:
    const char* GetClassName() const override { return "FakeCompress"; }
    void CompressVector(QVCompressedVector& out, const QVVector& v) const override {
        out = {v.x, static_cast<std::uint32_t>(v.y), static_cast<std::uint32_t>(v.z), 0};
    }
    void UncompressVector(QVVector& out, const QVCompressedVector& packed) const override {
        out = {packed.major, static_cast<float>(packed.minor1), static_cast<float>(packed.minor2)};
    }
    void CompressPosition(QVCompressedPosition&, const QVVector&, const QVVector&, const QVVector&,
                          bool) const override {}
    void UncompressPosition(QVVector&, const QVCompressedPosition&, const QVVector&, const QVVector&,
                            bool) const override {}
    void CompressRotation(const QVRotation&, QVCompressedRotation& out) const override { out = packed; }
    void UncompressRotation(const QVCompressedRotation& in, QVRotation& out) const override {
        lastUnpacked = in;
        out = unpacked;
    }
    bool CompressBound(std::uint32_t, std::uint32_t*) const override { return false; }
    bool CompressBuffer(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) const override {
        return false;
    }
    bool UncompressBuffer(const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*) const override {
        return false;
    }

    QVCompressedRotation packed;
    QVRotation unpacked;
    mutable QVCompressedRotation lastUnpacked;
};

// Objects are addresses in a table; the test names them by index.
class FakeObjects {
public:
    CQVObject* Object(int index) { return reinterpret_cast<CQVObject*>(&slots_[index]); }

    // Pooled families: object i has the id the test gave it.
    void SetId(int index, std::uint32_t id) {
        ids_[Object(index)] = id;
        byId_[id] = Object(index);
    }
    // Saved games: object i has a type and an object id.
    void SetSaved(int index, std::uint32_t type, std::uint32_t id) {
        saved_[Object(index)] = {type, id};
        bySaved_[{type, id}] = Object(index);
    }
    int finds = 0;

    MessageObjectHooks Hooks() {
        MessageObjectHooks hooks;
        hooks.context = this;
        hooks.getId = [](void* context, CQVObject* object, std::uint32_t* id) {
            auto& self = *static_cast<FakeObjects*>(context);
            const auto found = self.ids_.find(object);
            if (found == self.ids_.end()) return false;
            *id = found->second;
            return true;
        };
        hooks.find = [](void* context, std::uint32_t id) -> CQVObject* {
            auto& self = *static_cast<FakeObjects*>(context);
            ++self.finds;
            const auto found = self.byId_.find(id);
            return found == self.byId_.end() ? nullptr : found->second;
        };
        return hooks;
    }
    MessageSavedObjectHooks SavedHooks() {
        MessageSavedObjectHooks hooks;
        hooks.context = this;
        hooks.getTypeAndId = [](void* context, CQVObject* object, std::uint32_t* type, std::uint32_t* id) {
            auto& self = *static_cast<FakeObjects*>(context);
            const auto found = self.saved_.find(object);
            if (found == self.saved_.end()) return false;
            *type = found->second.first;
            *id = found->second.second;
            return true;
        };
        hooks.find = [](void* context, std::uint32_t type, std::uint32_t id) -> CQVObject* {
            auto& self = *static_cast<FakeObjects*>(context);
            ++self.finds;
            const auto found = self.bySaved_.find({type, id});
            return found == self.bySaved_.end() ? nullptr : found->second;
        };
        return hooks;
    }

private:
    char slots_[16] = {};
    std::map<CQVObject*, std::uint32_t> ids_;
    std::map<std::uint32_t, CQVObject*> byId_;
    std::map<CQVObject*, std::pair<std::uint32_t, std::uint32_t>> saved_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, CQVObject*> bySaved_;
};

// A world whose grid is the position times `scale`, for each side.
struct FakeWorld {
    float scale = 1.0f;
    std::uint8_t lastExtra = 0xAA;

    MessageWorldHooks Hooks() {
        MessageWorldHooks hooks;
        hooks.context = this;
        hooks.pack = [](void* context, const QVVector& p, QVCompressedPosition& out) {
            const float s = static_cast<FakeWorld*>(context)->scale;
            out.x = static_cast<std::uint16_t>(p.x * s);
            out.y = static_cast<std::uint16_t>(p.y * s);
            out.z = static_cast<std::uint16_t>(p.z * s);
            out.extra = 0x55;
        };
        hooks.unpack = [](void* context, const QVCompressedPosition& in, QVVector& out) {
            auto* self = static_cast<FakeWorld*>(context);
            self->lastExtra = in.extra;
            out = {in.x / self->scale, in.y / self->scale, in.z / self->scale};
        };
        return hooks;
    }
};

class FakeTranslator final : public IQVIndexedHandleTranslator {
public:
    void* HandleFromIndex(void* context, std::uint32_t index) override {
        lastContext = context;
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 + index));
    }
    std::uint32_t IndexFromHandle(void* handle) override {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
    }
    void* lastContext = nullptr;
};

// Installs no hooks of its own, but removes every hook and the fake
// compression at the end, and checks that every pooled object went back.
class MessageFixture : public ::testing::Test {
protected:
    void TearDown() override {
        msg_SetObjectHooks(MessageFamily::Client, nullptr);
        msg_SetObjectHooks(MessageFamily::Server, nullptr);
        msg_SetSavedObjectHooks(nullptr);
        msg_SetWorldHooks(MessageFamily::Client, nullptr);
        msg_SetWorldHooks(MessageFamily::Server, nullptr);
        msg_SetCompress(nullptr);
        const MessagePoolCounts counts = msg_GetPoolCounts();
        EXPECT_EQ(counts.clientWriters + counts.clientReaders + counts.serverWriters + counts.serverReaders, 0u)
            << "a pooled message object was not given back";
    }

    // A reader over everything the writer holds; the writer is empty after.
    static CPacketReader ReaderOf(CPacketWriter& writer) {
        CPacketReader reader;
        reader.FromWriter(writer);
        return reader;
    }
};

}  // namespace message_test
