// The HTTP side of the service, on libmicrohttpd: a thread per connection
// (so a slow client holds only its own), the conversions on the pool's
// threads, each response streamed from its conversion's channel.
#pragma once

#include <microhttpd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "host/module.h"
#include "host/service/access_log.h"
#include "host/service/auth.h"
#include "host/service/conversion_pool.h"
#include "host/service/listen_address.h"
#include "host/service/metrics.h"
#include "host/service/options.h"

namespace ewp4service {

struct RequestState;

class HttpServer {
public:
    struct Parts {
        const ServiceOptions& options;
        const ListenAddress& address;
        const ewp4host::Module& module;
        const BearerAuth& auth;
        AccessLog& log;
        Metrics& metrics;
        ConversionPool& pool;
    };
    explicit HttpServer(const Parts& parts) : parts_(parts) {}
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    bool Start(std::string* error);
    unsigned port() const;
    // Stops accepting, lets the requests in flight finish (up to the
    // timeout), then closes every connection.
    void Drain();
    // The requests between their headers and their last byte.
    unsigned active() const { return active_.load(); }

private:
    static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url,
                                const char* method, const char* version, const char* upload,
                                size_t* uploadSize, void** state);
    static void OnCompleted(void* self, MHD_Connection* connection, void** state,
                            MHD_RequestTerminationCode code);

    MHD_Result Begin(MHD_Connection* connection, RequestState& request);
    MHD_Result Receive(MHD_Connection* connection, RequestState& request, const char* upload,
                       size_t* uploadSize);
    MHD_Result Run(MHD_Connection* connection, RequestState& request);
    MHD_Result Answer(MHD_Connection* connection, RequestState& request, const struct Reply& reply);
    void Completed(RequestState* request);

    Parts parts_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<bool> draining_{false};
    std::atomic<unsigned> active_{0};
    std::mutex mutex_;
    std::condition_variable idle_;
};

}  // namespace ewp4service
