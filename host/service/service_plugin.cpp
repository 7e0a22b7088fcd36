// The entry of the service's library (host/service_library.h).
#include "host/service/serve.h"

extern "C" __attribute__((visibility("default"))) int Ewp4Serve(int argc, char** argv) {
    return ewp4service::Serve(argc, argv);
}
