// The embedded interpreter keeps some allocations until process exit by
// design; LeakSanitizer is to report ours only. The sanitizer runtime looks
// the function up by name, so it stays visible in the hidden-visibility build.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libpython\n";
}
