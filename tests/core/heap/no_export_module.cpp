// A memory module that loads but lacks the entry point "GetIQVMemory".
extern "C" __attribute__((visibility("default"))) int GetSomethingElse() { return 1; }
