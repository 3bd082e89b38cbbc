// Heap storage for the lists that moves gather (candidates, carried
// objects). Each call leases a list of its own and gives it back emptied
// with its capacity kept, so nested moves - a push inside a move, a rotation
// inside an attachment's move - never share one, and steady-state moves do
// not allocate. Main thread only.
#pragma once

#include <utility>
#include <vector>

template <typename T>
class MoveListLease {
public:
    MoveListLease() {
        std::vector<std::vector<T>>& pool = Pool();
        if (!pool.empty()) {
            list_ = std::move(pool.back());
            pool.pop_back();
        }
    }
    ~MoveListLease() {
        list_.clear();
        Pool().push_back(std::move(list_));
    }
    MoveListLease(const MoveListLease&) = delete;
    MoveListLease& operator=(const MoveListLease&) = delete;

    std::vector<T>& operator*() { return list_; }
    std::vector<T>* operator->() { return &list_; }

private:
    static std::vector<std::vector<T>>& Pool() {
        static std::vector<std::vector<T>> pool;
        return pool;
    }

    std::vector<T> list_;
};
