// Runs a program and collects its exit status and output, for the tests
// that check the real binary.
#pragma once

#include <string>
#include <vector>

namespace harness {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `argv` with the environment `env` ("NAME=value" entries, replacing the
// whole environment), no standard input, and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env);

}  // namespace harness
