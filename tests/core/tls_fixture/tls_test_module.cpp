// One thread_local, reached through __tls_get_addr: the loader allocates its
// block on the heap at each thread's first touch.
namespace {
thread_local void* tSlot = nullptr;
}

extern "C" __attribute__((visibility("default"))) void* TlsTestModuleSlot() { return &tSlot; }
