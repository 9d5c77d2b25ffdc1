#pragma once
// For loops over every slot or byte with no branch of their own, whose compares are of counters
// no input can steer: the fuzzer's coverage build neither counts nor traces them (that tracing
// was most of the time a large block, a long match or a search that builds tables at every bit
// took). The branches that pick such a loop stay in its callers.
#if defined(__clang__)
#define KELDORA_PLAIN_LOOP __attribute__((no_sanitize("coverage"), noinline))
#else
#define KELDORA_PLAIN_LOOP
#endif
