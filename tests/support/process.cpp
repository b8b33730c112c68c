// Running a child process with captured output.
#include "support/process.hpp"

#include <cerrno>
#include <exception>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {

// The text comes back through a pipe that the parent drains before it waits; waiting first would
// hang once the child had filled the pipe. Setup failures also come back as text, so a comparison
// in the test shows them.
std::string run_in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return "no fork";
    }
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // An exception must not leave the child: the test framework would
        // catch it there and go on running the rest of the suite in the
        // child, as whatever user the body became.
        std::string out;
        try {
            out = body();
        } catch (const std::exception& e) {
            out = std::string("the child threw: ") + e.what();
        } catch (...) {
            out = "the child threw";
        }
        std::size_t done = 0;
        // One write may take only part of the text, so it goes on from the bytes already taken.
        while (done < out.size()) {
            const ssize_t n = ::write(pipe_fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char buf[4096];
    // The read ends only when no write end is open, which is why the parent has closed its own
    // copy first.
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Text received before an abnormal end is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child died";
    return out;
}

bool drop_root() {
    if (::geteuid() != 0) return true;
    // The order matters: groups and group id can be changed only while still root, so the user id
    // goes last.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

// Each early return leaves the status at -1. `argv` needs at least one entry, and the first must
// be a path, since posix_spawn does not search PATH.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 lose the close-on-exec flag; the pipe's own descriptors keep it and
    // vanish in the new program.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }

    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    // Both pipes are watched together, so the child cannot block on a full one while the other is
    // being read.
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up is read too, because output may still be waiting; the read that returns 0
            // ends that stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

}  // namespace harness
