// Runs a program and collects its exit status and output, for the tests
// that check the real binary.
#pragma once

#include <functional>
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

// Runs `body` in a forked copy of this process and returns the text it
// returned, for what must not touch the test runner itself: lowered
// resource limits, another user. Assertions in `body` are not seen by the
// runner; return what the test should check. A child that dies returns
// "child died".
std::string run_in_child(const std::function<std::string()>& body);

// Inside run_in_child: when running as root, continue as the unprivileged
// user 65534, so that file permissions apply. False when that fails.
bool drop_root();

}  // namespace harness
