// Linked into the programs that use jemalloc, which reads this before the
// first allocation (MALLOC_CONF in the environment still overrides it).
// - thp:always: huge pages cut the page faults of the panel's arrays by a
//   factor of several hundred.
// - narenas:1 and no decay: a detection's worker threads come and go with
//   each pass; with an arena per thread, or with freed pages handed back to
//   the system after a while, every pass would fault in (and zero) its
//   buffers again. The process is short-lived; it keeps what it freed.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:auto,narenas:1,dirty_decay_ms:-1,muzzy_decay_ms:-1";
}
