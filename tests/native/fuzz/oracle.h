// How a fuzz target reports a broken rule: a message naming the rule, then
// abort(), which libFuzzer records as a finding with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(condition, rule)                                                 \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "broken rule: %s\n  (%s, %s:%d)\n", rule, #condition,     \
                    __FILE__, __LINE__);                                              \
            abort();                                                                  \
        }                                                                             \
    } while (0)
