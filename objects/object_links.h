// The intrusive links objects keep: circular lists whose head is a link
// without an object, so a link that points at itself is in no list.
#pragma once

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

// An object's entry in a world-tree node's object list.
struct WorldTreeLink {
    WorldTreeLink* prev = this;
    WorldTreeLink* next = this;
    CQVObject* object = nullptr;
    // The node that holds the link; null while unlinked.
    void* node = nullptr;

    WorldTreeLink() = default;
    WorldTreeLink(const WorldTreeLink&) = delete;
    WorldTreeLink& operator=(const WorldTreeLink&) = delete;

    bool IsLinked() const { return node != nullptr; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
        node = nullptr;
    }
    // Links after the given node's list head.
    void LinkInto(WorldTreeLink& head, void* holder) {
        Unlink();
        next = head.next;
        prev = &head;
        head.next->prev = this;
        head.next = this;
        node = holder;
    }
};

// A weak reference's entry in its object's reference list.
struct ObjectRefLink {
    ObjectRefLink* next = this;
    ObjectRefLink* prev = this;
    CObjectRef* ref = nullptr;

    ObjectRefLink() = default;
    explicit ObjectRefLink(CObjectRef* owner) : ref(owner) {}
    ObjectRefLink(const ObjectRefLink&) = delete;
    ObjectRefLink& operator=(const ObjectRefLink&) = delete;

    bool IsEmpty() const { return next == this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }
    void InsertBefore(ObjectRefLink& link) {
        link.prev = prev;
        link.next = this;
        prev->next = &link;
        prev = &link;
    }
};
