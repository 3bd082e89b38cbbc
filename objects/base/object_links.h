// The intrusive links objects keep: circular lists whose head is a link
// without an object, so a link that points at itself is in no list.
#pragma once

#include <cstdint>

#include "qv_object_ref.h"

class CQVObject;
class CObjectRef;

struct ObjectListLink {
    ObjectListLink* next = this;
    ObjectListLink* prev = this;
    CQVObject* object = nullptr;

    ObjectListLink() = default;
    explicit ObjectListLink(CQVObject* owner) : object(owner) {}
    ObjectListLink(const ObjectListLink&) = delete;
    ObjectListLink& operator=(const ObjectListLink&) = delete;

    bool IsLinked() const { return next != this; }
    bool IsEmpty() const { return next == this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }
    // Puts the link right after this one (this one being a list head: first).
    void InsertAfter(ObjectListLink& link) {
        link.next = next;
        link.prev = this;
        next->prev = &link;
        next = &link;
    }
    // Puts the link right before this one (this one being a list head: last).
    void InsertBefore(ObjectListLink& link) { prev->InsertAfter(link); }
};

struct WorldTreeNode;

// An object's entry in a world-tree node's object list.
struct WorldTreeLink {
    WorldTreeLink* prev = this;
    WorldTreeLink* next = this;
    CQVObject* object = nullptr;
    // The node that holds the link; null while unlinked (and in list heads).
    WorldTreeNode* node = nullptr;

    WorldTreeLink() = default;
    WorldTreeLink(const WorldTreeLink&) = delete;
    WorldTreeLink& operator=(const WorldTreeLink&) = delete;

    bool IsLinked() const { return node != nullptr; }
    // Leaves the list; the holding node and its ancestors count one less.
    inline void Unlink();
};

// One square of the world tree. The object count covers this node and every
// node below it, so queries can skip empty subtrees; links and unlinks keep
// it right up to the root.
struct WorldTreeNode {
    WorldTreeLink objects;  // list head
    float minX = 0.0f;
    float maxX = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;
    float centreX = 0.0f;
    float centreZ = 0.0f;
    std::uint32_t objectCount = 0;
    WorldTreeNode* parent = nullptr;
    // The first of four consecutive children, or null for a leaf.
    WorldTreeNode* children = nullptr;

    WorldTreeNode() = default;
    WorldTreeNode(const WorldTreeNode&) = delete;
    WorldTreeNode& operator=(const WorldTreeNode&) = delete;

    // Puts the link first in this node's list (taking it out of any other).
    void AddLink(WorldTreeLink& link) {
        link.Unlink();
        link.next = objects.next;
        link.prev = &objects;
        objects.next->prev = &link;
        objects.next = &link;
        link.node = this;
        for (WorldTreeNode* n = this; n; n = n->parent) ++n->objectCount;
    }
};

inline void WorldTreeLink::Unlink() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
    for (WorldTreeNode* n = node; n; n = n->parent) --n->objectCount;
    node = nullptr;
}

