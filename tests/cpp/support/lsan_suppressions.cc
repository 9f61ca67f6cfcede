// The embedded interpreter keeps some allocations until process exit by
// design; LeakSanitizer is to report ours only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpython\n"; }
