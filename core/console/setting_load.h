// Reading a setting on a thread other than the main one. The console store
// writes every bound global atomically, so a reader elsewhere must load it
// atomically too; a plain read of a changing setting is a data race.
#pragma once

#include <atomic>

template <typename T>
T con_LoadSetting(const T& setting) {
    return std::atomic_ref<T>(const_cast<T&>(setting)).load(std::memory_order_relaxed);
}
