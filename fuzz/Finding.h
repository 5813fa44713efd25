#pragma once
// A broken property is a finding like a crash: libFuzzer keeps the input that
// broke it.
#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void finding(const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}
