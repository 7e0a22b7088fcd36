// libFuzzer over the service's request handling: the real server, in this
// process, on a loopback port, sent each input as an HTTP request (as it is,
// or as a form around the letter, cut anywhere, with the input's options).
// A crash or sanitizer report fails the run, and so does any 500.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "host/module.h"
#include "host/office_writers.h"
#include "host/service/access_log.h"
#include "host/service/auth.h"
#include "host/service/conversion_pool.h"
#include "host/service/http_server.h"
#include "host/service/listen_address.h"
#include "host/service/metrics.h"
#include "host/service/options.h"

namespace {

using namespace ewp4service;

struct Harness {
    ServiceOptions options;
    ListenAddress address;
    ewp4host::Module module;
    BearerAuth auth;
    AccessLog log;
    Metrics metrics;
    ConversionPool* pool = nullptr;
    HttpServer* server = nullptr;
    unsigned port = 0;
    std::string letter;
};

Harness* harness = nullptr;

[[noreturn]] void Stop(const std::string& why) {
    std::fprintf(stderr, "fuzz_requests: %s\n", why.c_str());
    std::abort();
}

std::string Exchange(const std::string& request) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) Stop("no socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(harness->port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{5, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // Closed with a reset once read, so a long run leaves no TIME_WAIT behind
    // to use up the loopback's ports.
    linger reset{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        Stop(std::string("cannot connect: ") + std::strerror(errno));
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early (a 413, a 400)
        sent += static_cast<size_t>(n);
    }
    shutdown(s, SHUT_WR);
    std::string answer;
    char chunk[16384];
    for (ssize_t n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, n);
    close(s);
    return answer;
}

// A form around the letter, cut at a place the input chooses, with the
// input's text as query options.
std::string FormRequest(const uint8_t* data, size_t size) {
    static const char* const kPaths[] = {"/convert/text", "/convert/html", "/convert/md",
                                         "/convert/raw",  "/info",         "/convert/docx"};
    const std::string rest(reinterpret_cast<const char*>(data), size);
    const size_t newline = rest.find('\n');
    const std::string query = rest.substr(0, newline);
    const std::string tail = newline == std::string::npos ? "" : rest.substr(newline + 1);
    std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.ewp\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        harness->letter + "\r\n--B--\r\n";
    // The first two bytes of the tail: where to cut; the rest goes in there.
    if (tail.size() >= 2) {
        const size_t cut = (static_cast<uint8_t>(tail[0]) << 8 | static_cast<uint8_t>(tail[1])) %
                           (body.size() + 1);
        body = body.substr(0, cut) + tail.substr(2);
    }
    const char* path = kPaths[size % std::size(kPaths)];
    return "POST " + std::string(path) + "?" + query +
           " HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = new Harness;
    Harness& h = *harness;
    h.options.listen = "127.0.0.1:0";
    h.options.threads = 2;
    h.options.queue = 8;
    h.options.maxBody = 64 * 1024;
    h.options.timeoutSeconds = 3;
    std::string error;
    if (!ResolveListenAddress(h.options.listen, &h.address, &error) ||
        !h.log.Open(std::getenv("EWP4_FUZZ_LOG") ? std::getenv("EWP4_FUZZ_LOG") : "/dev/null",
                    &error) ||
        !ewp4host::LoadModuleFromCandidates(ewp4host::ModuleCandidates(""), &h.module, &error))
        Stop(error);
    ewp4host::RegisterOfficeWritersOnDemand();
    const char* samples = std::getenv("EWP4_SAMPLES");
    std::ifstream letter(std::string(samples ? samples : "samples") + "/letter.ewp",
                         std::ios::binary);
    h.letter.assign(std::istreambuf_iterator<char>(letter), {});
    if (h.letter.empty()) Stop("no samples/letter.ewp (set EWP4_SAMPLES)");
    h.pool = new ConversionPool(h.options.threads, h.options.queue);
    h.server = new HttpServer({h.options, h.address, h.module, h.auth, h.log, h.metrics, *h.pool});
    if (!h.server->Start(&error)) Stop(error);
    h.port = h.server->port();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string request =
        (data[0] & 1) != 0 ? FormRequest(data + 1, size - 1)
                           : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string answer = Exchange(request);
    if (answer.size() >= 12 && answer.compare(0, 5, "HTTP/") == 0 &&
        answer.compare(8, 4, " 500") == 0)
        Stop("a 500 for a request:\n" + request.substr(0, 2000));
    return 0;
}
