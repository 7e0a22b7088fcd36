/*
 * Runs a program through CreateProcessA and reports its exit code. Windows passes one command line
 * instead of an argument array, so each argument is quoted before the call. The exception filter
 * works in the child, where it turns an unhandled exception into an exit code that the waiting
 * parent reads.
 */
#include <windows.h>

#include "child_process.h"

namespace {

// One argument as the C runtime's command line parser reads it back.
void AppendQuoted(std::string& commandLine, const std::string& argument) {
    commandLine += '"';
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote, so the run is held back until the next
        // character is known. One backslash before a quote becomes three (1 * 2 + 1) and the
        // quote; before a letter it stays one.
        commandLine.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        commandLine += c;
    }
    // A trailing run is doubled, or its last backslash would escape the closing quote.
    commandLine.append(backslashes * 2, '\\');
    commandLine += '"';
}

LONG WINAPI ExitWithExceptionKind(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const bool overrun = record.ExceptionCode == 0xC0000409 &&
                         (record.ExceptionFlags & EXCEPTION_NONCONTINUABLE) != 0 &&
                         record.NumberParameters == 0;
    ExitProcess(overrun ? kExitStackOverrunException : kExitOtherException);
}

}  // namespace

ChildEnd RunChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    ChildEnd end;
    std::string commandLine;
    AppendQuoted(commandLine, program);
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        AppendQuoted(commandLine, argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        end.error = "cannot run " + program + " (error " + std::to_string(GetLastError()) + ")";
        return end;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    end.ran = true;
    end.exitCode = exitCode;
    return end;
}

void ReportUnhandledExceptionsByExitCode() {
    // No error dialog or crash report for the child.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ExitWithExceptionKind);
}
