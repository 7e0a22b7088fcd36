/*
 * Runs the HTTP service from its command line to a clean stop. Options, listen address, token
 * file, access log and module are settled in that order, and the first to fail ends the run with
 * its exit code before the server starts. The server then gets the lot, while this thread does
 * nothing but wait for signals.
 */
#include "host/service/serve.h"

#include <cstdio>

#include "host/module.h"
#include "host/office_writers.h"
#include "host/service/access_log.h"
#include "host/service/auth.h"
#include "host/service/conversion_pool.h"
#include "host/service/http_server.h"
#include "host/service/listen_address.h"
#include "host/service/metrics.h"
#include "host/service/options.h"
#include "host/service/signals.h"

namespace ewp4service {
namespace {

// Also the code for a token file or a log that fails to open, not just for bad arguments.
constexpr int kUsage = 2;
constexpr int kNoModule = 5;
constexpr int kCannotListen = 10;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "ewp4 serve: %s\n", message.c_str());
    return code;
}

}  // namespace

int Serve(int argc, char** argv) {
    // The parser gets the arguments from "serve" on; a value from it ends the run with that exit
    // code.
    ServiceOptions options;
    if (std::optional<int> done = ParseServiceCommandLine(argc - 1, argv + 1, &options))
        return *done;
    ListenAddress address;
    std::string error;
    if (!ResolveListenAddress(options.listen, &address, &error)) return Fail(kUsage, error);
    if (!address.loopback && options.tokenFile.empty() && !options.noAuth)
        return Fail(kUsage, options.listen +
                                " is not a loopback address: give --token-file FILE, or "
                                "--no-auth when something in front of the service authenticates");
    BearerAuth auth;
    if (!options.tokenFile.empty() && !auth.Load(options.tokenFile, &error))
        return Fail(kUsage, error);
    AccessLog log;
    if (!log.Open(options.logPath, &error)) return Fail(kUsage, error);
    ewp4host::Module module;
    if (!ewp4host::LoadModuleFromCandidates(ewp4host::ModuleCandidates(options.modulePath), &module,
                                            &error))
        return Fail(kNoModule, "cannot load the module: " + error);

    ewp4host::RegisterOfficeWritersOnDemand();
    BlockServiceSignals();  // before any thread starts, so all of them inherit it
    Metrics metrics;
    ConversionPool pool(options.threads, options.queue);
    // Declared last, so it is destroyed first, before the pool, metrics and log it was given.
    HttpServer server({options, address, module, auth, log, metrics, pool});
    if (!server.Start(&error)) return Fail(kCannotListen, error);
    const std::string where = "http://" + AddressText(address, server.port());
    // On standard error even with --log: whoever started the service reads it.
    std::fprintf(stderr, "ewp4 serve: listening on %s\n", where.c_str());
    if (!options.logPath.empty()) log.Note("listening on " + where);
    // SIGHUP goes round again; a stop signal leaves the loop.
    while (WaitForSignal() == ServiceSignal::ReopenLog) {
        log.Reopen();
        log.Note("log reopened");
    }
    log.Note("stopping: " + std::to_string(server.active()) + " requests in flight");
    server.Drain();
    log.Note("stopped");
    return 0;
}

}  // namespace ewp4service
