#include "process/bound_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "files/file_descriptor.hpp"
#include "process/environment.hpp"
#include "process/find_executable.hpp"
#include "utils/quote_debug.hpp"

namespace shared::process {

namespace {

using files::FileDescriptor;

constexpr int kMaxHandedDescriptors = 64;

// What the child needs between fork and exec, all of it prepared before the fork: only
// async-signal-safe calls may follow it in a process with other threads.
struct ChildPlan {
    const char* program;
    const char* working_dir;
    char* const* arguments;
    char* const* environment;
    const int* descriptors;
    int descriptor_count;
    int report;      // where the child writes errno when it cannot run the program (close-on-exec)
    int spare_base;  // above every descriptor the plan names, so copies made there collide with none
    int open_max;    // where a system without closefrom stops closing
    pid_t starter;
};

// Tells the starter why the program cannot run, and ends the child.
[[noreturn]] void fail(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void become_program(const ChildPlan& plan) {
    int report = plan.report;
#if defined(__linux__)
    // Bound before anything else; a starter that is already gone will never wait for this child.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(report);
    if (::getppid() != plan.starter) ::_exit(127);
#endif
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail(report);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    if (::sigaction(SIGINT, &defaults, nullptr) != 0 || ::sigaction(SIGPIPE, &defaults, nullptr) != 0) fail(report);

    // Copies above every target first, so that putting one in place never overwrites another.
    const int report_target = kFirstHandedDescriptor + plan.descriptor_count;
    int spare[kMaxHandedDescriptors];
    for (int i = 0; i < plan.descriptor_count; ++i) {
        spare[i] = ::fcntl(plan.descriptors[i], F_DUPFD_CLOEXEC, plan.spare_base);
        if (spare[i] < 0) fail(report);
    }
    const int spare_report = ::fcntl(report, F_DUPFD_CLOEXEC, plan.spare_base);
    if (spare_report < 0) fail(report);
    report = spare_report;
    for (int i = 0; i < plan.descriptor_count; ++i) {
        if (::dup2(spare[i], kFirstHandedDescriptor + i) < 0) fail(report);  // without close-on-exec
    }
    if (::dup3(spare_report, report_target, O_CLOEXEC) < 0) fail(report);
    report = report_target;
#if defined(__linux__)
    ::closefrom(report_target + 1);
#else
    for (int fd = report_target + 1; fd < plan.open_max; ++fd) ::close(fd);
#endif
    if (::chdir(plan.working_dir) != 0) fail(report);
    ::execve(plan.program, plan.arguments, plan.environment);
    fail(report);
}

}  // namespace

Result<ChildProcess> spawn_bound(const std::vector<std::string>& argv, const BoundSpawnOptions& options) {
    if (argv.empty() || argv[0].find('/') == std::string::npos) {
        return Error(fmt::format("A bound child is started by its path, not {}", utils::quote_debug(argv.empty() ? "" : argv[0])));
    }
    if (options.descriptors.size() > kMaxHandedDescriptors) return Error("Too many descriptors for one child");
    const std::string program = TRY(absolute_program(argv[0]));

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::vector<char*> environment = environment_with(options.extra_environment);

    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) return Error::from_errno(errno);
    FileDescriptor report_read(report_pipe[0]);
    FileDescriptor report_write(report_pipe[1]);

    const int count = static_cast<int>(options.descriptors.size());
    int highest = std::max(report_write.get(), kFirstHandedDescriptor + count);
    for (const int fd : options.descriptors) highest = std::max(highest, fd);
    const ChildPlan plan{.program = program.c_str(),
                         .working_dir = options.working_dir.c_str(),
                         .arguments = arguments.data(),
                         .environment = environment.data(),
                         .descriptors = options.descriptors.data(),
                         .descriptor_count = count,
                         .report = report_write.get(),
                         .spare_base = highest + 1,
                         .open_max = static_cast<int>(std::max(::sysconf(_SC_OPEN_MAX), 1024L)),
                         .starter = ::getpid()};

    const pid_t pid = ::fork();
    if (pid < 0) return Error::from_errno(errno);
    if (pid == 0) become_program(plan);
    report_write.close();

    // Nothing to read once exec has closed the child's end; an errno when it failed.
    int exec_error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report_read.get(), &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    ChildProcess child(pid, false, FileDescriptor(), FileDescriptor());
    if (got == 0) return child;
    (void)child.wait();
    if (got != sizeof exec_error) exec_error = EIO;
    return Error::system(fmt::format("Failed to start {}", utils::quote_debug(argv[0])), std::error_code(exec_error, std::generic_category()));
}

Status outlive_starter() {
#if defined(__linux__)
    if (::gettid() != ::getpid()) {
        return Error("Only the main thread can let go of the launcher that started this one: the binding belongs to it");
    }
    if (::prctl(PR_SET_PDEATHSIG, 0) != 0) return Error::from_errno(errno);
#endif
    return {};
}

}  // namespace shared::process
