// A module with one exported function and one hidden one.
extern "C" __attribute__((visibility("default"))) int OsTestModuleAnswer() { return 42; }

extern "C" int OsTestModuleHidden() { return 7; }
