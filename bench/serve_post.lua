-- wrk: POST the file $EWP4_BENCH_DOCUMENT to the path $EWP4_BENCH_PATH.
local file = assert(io.open(os.getenv("EWP4_BENCH_DOCUMENT"), "rb"))
wrk.method = "POST"
wrk.path = os.getenv("EWP4_BENCH_PATH")
wrk.body = file:read("*a")
wrk.headers["Content-Type"] = "application/octet-stream"
file:close()
