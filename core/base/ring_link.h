// An intrusive circular list: a record embeds a RingLink that names it, and
// a list is a head link that names nothing, so a link pointing at itself is
// in no list and walks stop when they come back to the head.
#pragma once

#include <cstdint>

template <class T>
struct RingLink {
    RingLink* prev = this;
    RingLink* next = this;
    T* item = nullptr;

    RingLink() = default;
    explicit RingLink(T* owner) : item(owner) {}
    RingLink(const RingLink&) = delete;
    RingLink& operator=(const RingLink&) = delete;

    bool IsLinked() const { return next != this; }
    void Unlink() {
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }
    // Puts the link right after this one (this one being a head: first).
    void InsertAfter(RingLink& link) {
        link.next = next;
        link.prev = this;
        next->prev = &link;
        next = &link;
    }
    // Puts the link right before this one (this one being a head: last).
    void InsertBefore(RingLink& link) { prev->InsertAfter(link); }
};

// A head with the number of links in its list.
template <class T>
struct CountedRing {
    RingLink<T> head;
    std::uint32_t count = 0;

    bool IsEmpty() const { return !head.IsLinked(); }
    // The first or last record, or null when the list is empty.
    T* First() const { return head.next->item; }
    T* Last() const { return head.prev->item; }
    void PushFront(RingLink<T>& link) {
        head.InsertAfter(link);
        ++count;
    }
    void PushBack(RingLink<T>& link) {
        head.InsertBefore(link);
        ++count;
    }
    // The link must be in this list.
    void Remove(RingLink<T>& link) {
        link.Unlink();
        --count;
    }
};
