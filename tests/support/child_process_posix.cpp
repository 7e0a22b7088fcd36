/*
 * Runs the program with fork and execv, waits for it, and translates the wait status into a
 * ChildEnd.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.h"

ChildEnd RunChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    ChildEnd end;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        end.error = std::string("fork: ") + std::strerror(errno);
        return end;
    }
    if (child == 0) {
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, and the parent reads status 127 as "not started".
        _exit(127);
    }
    int status = 0;
    // A signal handled during the wait gives EINTR, which only means waiting again.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            end.error = std::string("waitpid: ") + std::strerror(errno);
            return end;
        }
    }
    end.ran = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    if (!end.ran) end.error = "cannot run " + program;
    end.signaled = WIFSIGNALED(status);
    if (end.signaled) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    return end;
}

void ReportUnhandledExceptionsByExitCode() {}
