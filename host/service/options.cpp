#include "host/service/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <thread>

namespace ewp4service {

bool ParseSize(const std::string& text, uint64_t* bytes) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at == text.data()) return false;
    unsigned shift = 0;
    if (at != end) {
        if (end - at != 1) return false;
        switch (*at) {
            case 'K':
            case 'k': shift = 10; break;
            case 'M':
            case 'm': shift = 20; break;
            case 'G':
            case 'g': shift = 30; break;
            default: return false;
        }
    }
    if (value == 0 || value > (UINT64_MAX >> shift)) return false;
    *bytes = value << shift;
    return true;
}

std::optional<int> ParseServiceCommandLine(int argc, char** argv, ServiceOptions* options) {
    CLI::App app(
        "Serves conversions over HTTP: POST /convert/FORMAT, POST /info, GET /health, "
        "GET /metrics.",
        "ewp4 serve");
    app.set_help_flag("-h,--help", "print this help and exit");
    app.add_option("--listen", options->listen,
                   std::string("ADDRESS:PORT to listen on (default ") + kDefaultListen +
                       "); port 0 takes a free one")
        ->type_name("ADDRESS:PORT");
    app.add_option("--threads", options->threads, "conversions at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_option("--queue", options->queue,
                   "conversions that wait for a thread before 503 (default: 4 per thread)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u));
    std::string maxBody;
    app.add_option("--max-body", maxBody, "largest document accepted (default 64M)")
        ->type_name("SIZE");
    app.add_option("--timeout", options->timeoutSeconds,
                   "seconds a request may take, and an idle connection stay (default 30)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 86400u));
    app.add_option("--max-connections", options->maxConnections,
                   "connections at once (default 1024)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u));
    app.add_option("--token-file", options->tokenFile,
                   "requests must carry 'Authorization: Bearer TOKEN', TOKEN the file's first line")
        ->type_name("FILE");
    app.add_flag("--no-auth", options->noAuth,
                 "listen on a non-loopback address without a token (only behind something that "
                 "authenticates)");
    app.add_option("--log", options->logPath,
                   "the access log (default standard error); SIGHUP reopens it")
        ->type_name("FILE");
    app.add_option("--module", options->modulePath, "the module library")->type_name("PATH");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "ewp4 serve: %s (try 'ewp4 serve --help')\n", e.what());
        return 2;
    }
    if (!maxBody.empty() && !ParseSize(maxBody, &options->maxBody)) {
        std::fprintf(stderr,
                     "ewp4 serve: --max-body takes a size such as 512K, 64M or 1G (got '%s')\n",
                     maxBody.c_str());
        return 2;
    }
    if (options->threads == 0) options->threads = std::max(1u, std::thread::hardware_concurrency());
    if (options->queue == 0) options->queue = 4 * options->threads;
    if (options->noAuth && !options->tokenFile.empty()) {
        std::fputs("ewp4 serve: --no-auth and --token-file contradict each other\n", stderr);
        return 2;
    }
    return std::nullopt;
}

}  // namespace ewp4service
