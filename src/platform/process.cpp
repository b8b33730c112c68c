// A stack overflow would otherwise end the program with a bare segmentation
// fault. The handler runs on its own alternate stack, tells an overflow (a
// fault just below the main thread's stack) from other faults, prints a
// message, and then lets the default action end the process.
#include "platform/process.hpp"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

std::uintptr_t g_stack_low = 0;
std::uintptr_t g_stack_high = 0;
alignas(16) unsigned char g_alt_stack[64 * 1024];

void write_err(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void on_fault(int sig, siginfo_t* info, void*) {
    auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t guard = 1u << 20;
    if (g_stack_low != 0 && addr + guard >= g_stack_low && addr < g_stack_high) {
        write_err("\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n");
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void install_process_handlers() {
    ::prctl(PR_SET_NAME, "main", 0, 0, 0);

    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) {
            g_stack_low = reinterpret_cast<std::uintptr_t>(base);
            g_stack_high = g_stack_low + size;
        }
        pthread_attr_destroy(&attr);
    }

    stack_t alt{};
    alt.ss_sp = g_alt_stack;
    alt.ss_size = sizeof g_alt_stack;
    if (::sigaltstack(&alt, nullptr) != 0) return;
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

}  // namespace platform
