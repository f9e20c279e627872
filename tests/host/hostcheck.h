/* The checks of the C host programs: a count of checks and of failures, and
   CHECK, which reports a failed condition with its place on standard error. */
#ifndef TARVEK_TESTS_HOSTCHECK_H
#define TARVEK_TESTS_HOSTCHECK_H

#include <stdio.h>

static int failures = 0;
static int checks = 0;

#define CHECK(cond)                                                                   \
    do {                                                                              \
        ++checks;                                                                     \
        if (!(cond)) {                                                                \
            ++failures;                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                             \
    } while (0)

#endif
