/*
 * Takes HTTP requests from libmicrohttpd, passes their documents to the conversion pool and sends
 * back the results. The library calls OnRequest repeatedly for one request: with the headers
 * (Begin), with pieces of the body (Receive) and once the body is in (Run). OnCompleted then
 * closes the request. A RequestState allocated at the first call carries what is known from one
 * call to the next. Output that is complete when Run looks is answered from memory; otherwise it
 * is streamed from the job's channel while the conversion goes on. Start must succeed before
 * requests arrive or the port can be read.
 */
#include "host/service/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "host/service/document_conversion.h"
#include "host/service/outcomes.h"
#include "host/service/query_options.h"
#include "host/service/request_body.h"
#include "host/service/request_id.h"
#include "host/service/routing.h"

namespace ewp4service {
using ewp4host::FormatEntry;
using ewp4host::Outcome;

// What the service knows of one request, from its headers to its last byte.
struct RequestState {
    // Taken when the headers arrive, so the deadline Run derives from it also covers the upload
    // and the wait in the queue.
    Clock::time_point start = Clock::now();
    std::string id;
    std::string method;
    std::string path;
    std::string client;
    Route route;
    QueryOptions query;
    // Empty as long as no option was rejected.
    std::string queryError;
    RequestBody body;
    // Set when a response is handed to the library; OnRequest then discards any further body.
    bool answered = false;
    unsigned status = 0;
    uint64_t bytesOut = 0;               // of a reply sent from memory
    // Set only when Run streams. Completed uses it to choose where the byte count comes from.
    std::shared_ptr<ConversionJob> job;  // of a streamed one
};

namespace {

// The bytes of a conversion that outgrew its window, read as the client
// takes them.
struct Stream {
    // Shared, so the channel outlives the pool's own reference for as long as the library may
    // still read.
    std::shared_ptr<ConversionJob> job;
    // Not owned. It is filled in after the response is created, because creating the response
    // already needs the Stream.
    MHD_Response* response = nullptr;
};

// The library calls this for the next piece of a streamed body. A positive count is data, zero
// means the conversion has ended and its outcome can be consulted, and a negative one means the
// deadline has passed. The position argument is ignored, since the channel is read strictly
// forward.
ssize_t ReadStream(void* cls, uint64_t, char* to, size_t room) {
    auto* stream = static_cast<Stream*>(cls);
    OutputChannel& channel = stream->job->channel;
    const long n = channel.Read(to, room, stream->job->deadline);
    if (n > 0) return n;
    if (n < 0) {
        channel.Abandon();  // past the timeout: the client sees the connection cut
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    const Outcome outcome = channel.outcome();
    // The 200 status has already been sent, so a late failure can only be shown by breaking off
    // the body.
    if (!outcome.delivered) return MHD_CONTENT_READER_END_WITH_ERROR;
    // Damage found after the headers went out is reported in trailers, under the names
    // DocumentReply uses for headers.
    if (outcome.kind == Outcome::Kind::Damaged) {
        MHD_add_response_footer(stream->response, kDamageHeader,
                                HeaderValue(outcome.reason).c_str());
        MHD_add_response_footer(stream->response, kDamageOffsetHeader,
                                std::to_string(outcome.damage.offset).c_str());
    }
    return MHD_CONTENT_READER_END_OF_STREAM;
}

// The library runs this when the last reference to the response goes, also if the client left
// midway. Abandon tells the channel that nobody will read on. Run calls it directly if no response
// could be created.
void FreeStream(void* cls) {
    auto* stream = static_cast<Stream*>(cls);
    stream->job->channel.Abandon();
    delete stream;
}

// Gives the numeric address without the port, or "-" if there is none or it is neither IPv4 nor
// IPv6.
std::string ClientOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) return "-";
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

// Returning MHD_NO ends the library's walk over the arguments, so queryError keeps the first
// complaint.
MHD_Result TakeArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* request = static_cast<RequestState*>(cls);
    if (!request->queryError.empty()) return MHD_NO;
    if (!TakeQueryOption(key, value, &request->query, &request->queryError)) return MHD_NO;
    return MHD_YES;
}

// The last part of a client's file name, so no path reaches a title or a header.
std::string BaseName(const std::string& given) {
    // Both kinds of separator count, whatever system the client runs: "C:\letters\a.ewp" gives
    // "a.ewp". A name ending in a separator leaves nothing and becomes "document".
    const size_t slash = given.find_last_of("/\\");
    std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "document";
    return name;
}

Reply HealthReply(bool draining) {
    Reply reply;
    reply.status = draining ? 503 : 200;
    reply.body = draining ? "{\"status\":\"draining\"}\n" : "{\"status\":\"ready\"}\n";
    return reply;
}

// A null format means the info object, which keeps Reply's default content type and gets no file
// name.
Reply DocumentReply(const FormatEntry* format, const std::string& name, const Outcome& outcome) {
    Reply reply;
    if (format != nullptr) {
        reply.contentType = format->mimeType;
        reply.headers.push_back(
            {"Content-Disposition", ContentDisposition(OutputName(name, *format))});
    }
    if (outcome.kind == Outcome::Kind::Damaged) {
        reply.headers.push_back({kDamageHeader, HeaderValue(outcome.reason)});
        reply.headers.push_back({kDamageOffsetHeader, std::to_string(outcome.damage.offset)});
    }
    return reply;
}

void LibraryMessage(void* cls, const char* format, va_list arguments) {
    char text[512];
    // Longer messages are cut to 511 characters plus the terminator. Trailing newlines are then
    // dropped, as the text becomes a single log note.
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    static_cast<AccessLog*>(cls)->Note("libmicrohttpd: " + message);
}

Reply TimedOut(unsigned seconds) {
    return ErrorReply(504, "the conversion took longer than the timeout",
                      std::to_string(seconds) + " seconds");
}

// A conversion that produced a window of output is streamed from there on.
constexpr size_t kWindow = 1 << 20;

}  // namespace

namespace {

// The port of the address (libmicrohttpd binds the address; it names the
// port in its messages).
uint16_t BoundPort(const ListenAddress& address) {
    if (address.ipv6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address.address).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(address.address).sin_port);
}

}  // namespace

HttpServer::~HttpServer() {
    // Null after a failed Start or a completed Drain, so the daemon is not stopped twice.
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

bool HttpServer::Start(std::string* error) {
    // MHD_USE_ITC gives the library a way to wake its own threads; in some threading modes
    // MHD_quiesce_daemon, which Drain calls, depends on it.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
                     MHD_USE_POLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (parts_.address.ipv6) flags |= MHD_USE_IPv6;
    // The options are variadic, so the compiler converts nothing to the type the library reads:
    // the casts to unsigned and size_t must stay. The list must end with MHD_OPTION_END. The
    // connection timeout counts inactivity, unlike the deadline in Run, which counts from the
    // start of the request.
    daemon_ = MHD_start_daemon(
        flags, BoundPort(parts_.address), nullptr, nullptr, &HttpServer::OnRequest, this,
        MHD_OPTION_EXTERNAL_LOGGER, &LibraryMessage, &parts_.log, MHD_OPTION_SOCK_ADDR,
        &parts_.address.address, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(parts_.options.maxConnections), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(parts_.options.timeoutSeconds), MHD_OPTION_NOTIFY_COMPLETED,
        &HttpServer::OnCompleted, this, MHD_OPTION_THREAD_STACK_SIZE,
        static_cast<size_t>(512 * 1024), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        *error = "cannot listen on " + parts_.options.listen +
                 " (in use, or not an address of this machine)";
        return false;
    }
    return true;
}

// Asks the daemon rather than the options, so listening on port 0 yields the port the system
// picked.
unsigned HttpServer::port() const {
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

void HttpServer::Drain() {
    // Set first, so that connections already open get no new conversion from Begin while the
    // requests under way finish.
    draining_ = true;
    // Quiescing hands the listening socket back to the caller, who has to close it.
    const MHD_socket listener = MHD_quiesce_daemon(daemon_);
    if (listener != MHD_INVALID_SOCKET) close(listener);
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // Ends early when Completed reports the last request gone. After the timeout the daemon is
        // stopped regardless of what is still active.
        idle_.wait_for(hold, std::chrono::seconds(parts_.options.timeoutSeconds),
                       [&] { return active_.load() == 0; });
    }
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}

MHD_Result HttpServer::OnRequest(void* self, MHD_Connection* connection, const char* url,
                                 const char* method, const char*, const char* upload,
                                 size_t* uploadSize, void** state) {
    auto* server = static_cast<HttpServer*>(self);
    // The library keeps this pointer per request and passes null on the first call, when only the
    // headers are known.
    if (*state == nullptr) {
        // Owned through *state until Completed deletes it.
        auto* request = new RequestState;
        *state = request;
        // Matched by the decrement in Completed; Drain relies on the two staying paired.
        server->active_.fetch_add(1);
        request->method = method;
        request->path = url;
        return server->Begin(connection, *request);
    }
    auto& request = *static_cast<RequestState*>(*state);
    if (request.answered) {
        *uploadSize = 0;  // what follows a refused body is not looked at
        return MHD_YES;
    }
    if (*uploadSize > 0) return server->Receive(connection, request, upload, uploadSize);
    // A later call without upload data means that the body is complete.
    return server->Run(connection, request);
}

void HttpServer::OnCompleted(void* self, MHD_Connection*, void** state,
                             MHD_RequestTerminationCode) {
    // Null means OnRequest never saw this request, so there is nothing to free or to count down.
    if (*state == nullptr) return;
    static_cast<HttpServer*>(self)->Completed(static_cast<RequestState*>(*state));
    *state = nullptr;
}

// Decides from the headers alone whether the request may go on. MHD_YES without a queued response
// asks the library for the body; a refusal queues its answer at once. The token is checked before
// the route, so a caller without one gets 401 even for an unknown path.
MHD_Result HttpServer::Begin(MHD_Connection* connection, RequestState& request) {
    request.id =
        RequestIdOf(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Request-Id"));
    request.client = ClientOf(connection);
    request.route = RouteOf(request.method, request.path);
    const Route& route = request.route;
    // A load balancer's health check carries no token.
    if (route.endpoint != Endpoint::Health &&
        !parts_.auth.Allows(MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_AUTHORIZATION))) {
        Reply reply = ErrorReply(401, "a bearer token is required");
        reply.headers.push_back({"WWW-Authenticate", "Bearer"});
        return Answer(connection, request, reply);
    }
    if (route.endpoint == Endpoint::NotFound)
        return Answer(connection, request,
                      ErrorReply(404, "no such endpoint",
                                 "POST /convert/{text,html,md,docx,odt,raw}, POST /info, GET "
                                 "/health, GET /metrics"));
    if (route.format != nullptr && !ewp4host::FormatAvailable(*route.format))
        return Answer(connection, request,
                      ErrorReply(501, "format not available", "this ewp4 has no writer for it"));
    if (!route.methodAllowed) {
        Reply reply = ErrorReply(405, std::string("this endpoint takes ") + route.allow);
        reply.headers.push_back({"Allow", route.allow});
        return Answer(connection, request, reply);
    }
    // Health and metrics answer once the request is in, which keeps the
    // connection open for the next check.
    if (!route.takesBody()) return MHD_YES;
    // Comes after the return for bodiless endpoints, so health and metrics still answer during a
    // drain.
    if (draining_) {
        return Answer(connection, request, RetryLater("the service is stopping"));
    }
    // Judges what the headers claim, before any body is taken. A body that proves too large only
    // on arrival is answered in Run.
    if (ClaimsMoreThan(connection, BodyLimit(connection, parts_.options.maxBody)))
        return Answer(connection, request,
                      ErrorReply(413, "the document is larger than the limit",
                                 "at most " + std::to_string(parts_.options.maxBody) + " bytes"));
    // Options are checked before the upload, so a bad one costs no document transfer.
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &TakeArgument, &request);
    if (!request.queryError.empty())
        return Answer(connection, request, ErrorReply(400, "bad option", request.queryError));
    std::string why;
    if (!request.body.Start(connection, parts_.options.maxBody, &why))
        return Answer(connection, request, ErrorReply(400, "bad request body", why));
    return MHD_YES;
}

// Setting *uploadSize to zero marks the whole piece as consumed; otherwise the library would offer
// it again. A refusal is only remembered in the body's state here, and Run turns it into an
// answer.
MHD_Result HttpServer::Receive(MHD_Connection* connection, RequestState& request,
                               const char* upload, size_t* uploadSize) {
    // libmicrohttpd answers only once the whole request is in: a body
    // refused on its way is read on, unkept, for a little while so that the
    // client gets its 413 or 400, then the connection is cut.
    const RequestBody::State state = request.body.Take(upload, *uploadSize);
    *uploadSize = 0;
    // With a body limit of 65536 bytes, the connection is cut once more than 65536 + 1048576 =
    // 1114112 bytes have been received.
    constexpr uint64_t kReadOnAfterRefusal = 1 << 20;
    if (state != RequestBody::State::Reading &&
        request.body.received() >
            BodyLimit(connection, parts_.options.maxBody) + kReadOnAfterRefusal)
        return MHD_NO;
    return MHD_YES;
}

// Answers a request that is completely in. For a document it blocks this connection's thread until
// the conversion has ended, filled its window or run out of time.
MHD_Result HttpServer::Run(MHD_Connection* connection, RequestState& request) {
    if (request.route.endpoint == Endpoint::Health)
        return Answer(connection, request, HealthReply(draining_));
    if (request.route.endpoint == Endpoint::Metrics) {
        Reply reply;
        reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
        reply.body = parts_.metrics.Text();
        return Answer(connection, request, reply);
    }
    if (request.body.state() == RequestBody::State::TooLarge)
        return Answer(connection, request,
                      ErrorReply(413, "the document is larger than the limit",
                                 "at most " + std::to_string(parts_.options.maxBody) + " bytes"));
    if (request.body.state() == RequestBody::State::Malformed)
        return Answer(connection, request,
                      ErrorReply(400, "bad request body", "malformed multipart/form-data"));
    std::string why;
    if (!request.body.Finish(&why))
        return Answer(connection, request, ErrorReply(400, "bad request body", why));

    auto document = std::make_shared<DocumentRequest>();
    document->format = request.route.format;
    // Moved, not copied, so a large document is held in memory once.
    document->document = std::move(request.body.document());
    document->options = request.query;
    // The file name in the body wins over the name given in the query.
    const std::string& given =
        !request.body.filename().empty() ? request.body.filename() : request.query.name;
    document->name = BaseName(given);

    // With a timeout of 3 seconds and an upload that took 1, the queue and the conversion have 2
    // left.
    const Clock::time_point deadline =
        request.start + std::chrono::seconds(parts_.options.timeoutSeconds);
    auto job = std::make_shared<ConversionJob>(kWindow, deadline);
    const ewp4host::Module& module = parts_.module;
    Metrics& metrics = parts_.metrics;
    // The job may outlive the request, for example after a timeout, so it must not capture the
    // RequestState, which Completed deletes. The document is shared for that reason, while the
    // module and metrics are held by reference and must outlast the pool's work.
    job->run = [&module, &metrics, document](ewp4host::ByteSink* out) {
        metrics.ConversionStarted();
        Outcome outcome = document->format != nullptr ? ConvertDocument(module, *document, out)
                                                      : DescribeDocument(module, *document, out);
        if (outcome.kind == Outcome::Kind::Damaged) metrics.Damaged();
        if (outcome.kind == Outcome::Kind::Refused) metrics.Refused();
        metrics.ConversionEnded();
        // The document's memory goes with the conversion, not the response.
        document->document = std::string();
        return outcome;
    };
    if (!parts_.pool.Submit(job)) {
        return Answer(connection, request,
                      RetryLater("every conversion thread is busy and the queue is full"));
    }
    // False means the deadline came first. The job may still be waiting or running then, and the
    // pool's shared pointer keeps it valid.
    if (!job->channel.WaitForWindow(deadline)) {
        job->channel.Abandon();
        return Answer(connection, request, TimedOut(parts_.options.timeoutSeconds));
    }
    // The info object says what the document is, refused or not.
    const Outcome outcome = job->channel.outcome();
    const bool finished = job->channel.finished();
    if (finished && job->channel.timedOut())
        return Answer(connection, request, TimedOut(parts_.options.timeoutSeconds));
    const bool info = document->format == nullptr;
    // Describe writes its JSON before it returns Refused, so that case still has a body worth
    // sending. Other undelivered results become error replies.
    if (finished && !outcome.delivered && !(info && outcome.kind == Outcome::Kind::Refused))
        return Answer(connection, request, FailureReply(outcome));
    // An unfinished conversion is described as Converted, since any damage is not yet known;
    // ReadStream adds it at the end.
    Reply reply =
        DocumentReply(document->format, document->name, finished ? outcome : Outcome::Converted());
    if (finished) {
        reply.body = job->channel.TakeAll();
        return Answer(connection, request, reply);
    }
    // Holds its own reference to the job. Once the response exists, the library frees the Stream
    // through FreeStream.
    auto* stream = new Stream{job};
    // An unknown size makes the library send the body in chunks to HTTP/1.1 clients, which is what
    // allows trailers. It asks ReadStream for up to 64 KiB at a time.
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64 * 1024,
                                                               &ReadStream, stream, &FreeStream);
    if (response == nullptr) {
        FreeStream(stream);
        return MHD_NO;
    }
    stream->response = response;
    request.job = job;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_add_response_header(response, "Trailer", kDamageHeader);
    MHD_add_response_header(response, "X-Request-Id", request.id.c_str());
    request.answered = true;
    // Final from here on: a stream that breaks off later is still logged as 200.
    request.status = 200;
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    // Drops only this function's reference. A queued response keeps its own until it is sent; if
    // queuing failed, FreeStream runs here.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result HttpServer::Answer(MHD_Connection* connection, RequestState& request,
                              const Reply& reply) {
    // Copied because the Reply is often a temporary that is gone before the library sends it.
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_add_response_header(response, "X-Request-Id", request.id.c_str());
    // Whatever of a refused body is still to come is not read.
    if (reply.status == 413 ||
        (request.route.takesBody() && reply.status >= 400 && request.body.received() == 0))
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    request.answered = true;
    request.status = reply.status;
    // A HEAD request gets the headers but no body, so no bytes are counted.
    request.bytesOut = request.method == "HEAD" ? 0 : reply.body.size();
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

void HttpServer::Completed(RequestState* request) {
    // Takes ownership, so the state is freed on return, after its last use below.
    const std::unique_ptr<RequestState> done(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - request->start).count();
    // For a stream this is what was actually read from the channel, so a transfer cut short is not
    // logged at full size.
    const uint64_t bytesOut = request->job ? request->job->channel.bytesRead() : request->bytesOut;
    AccessRecord record{request->id,     request->client,          request->method, request->path,
                        request->status, request->body.received(), bytesOut,        seconds * 1000};
    parts_.log.Write(record);
    parts_.metrics.Answered(request->route.label, request->status, request->body.received(),
                            bytesOut, seconds);
    // fetch_sub returns the value before the subtraction, so 1 means this was the last request.
    // Notifying under the mutex keeps Drain from missing the signal between testing its condition
    // and going to sleep.
    if (active_.fetch_sub(1) == 1) {
        std::lock_guard<std::mutex> hold(mutex_);
        idle_.notify_all();
    }
}

}  // namespace ewp4service
