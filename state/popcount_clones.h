// Functions whose inner loop counts bits are built twice on x86-64: for the
// baseline, whose popcount is a library call, and for processors with the
// popcnt instruction; the loader picks one at start-up.
#pragma once

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VARNOCK_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
#endif
#ifndef VARNOCK_POPCOUNT_CLONES
#define VARNOCK_POPCOUNT_CLONES
#endif
