// The settings of jemalloc, which krz is linked with (CMakeLists.txt), read
// by it at its start. One arena for every thread: what a sweep's threads
// free (the caller frees what the workers made) is then room the next
// allocation of any thread reuses, instead of room kept in the arena of
// the thread that made it, so that a sweep stays within its budget; the
// threads' own caches keep the common allocations off the arena's locks.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1";
}
