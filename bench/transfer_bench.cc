// The transfer driver built for the benchmark (optimised, no sanitizers): bench/transfer_bench.py
// runs it beside curl, lftp, wget and ncftp against the same server.
#include "../tests/e2e/xfer_driver.cc"
