// Linked into the programs that use jemalloc, which reads this before the
// first allocation (MALLOC_CONF in the environment still overrides it). Huge
// pages cut the page faults of the panel's arrays by a factor of several
// hundred; metadata stays on small pages unless the system prefers otherwise.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto";
}
