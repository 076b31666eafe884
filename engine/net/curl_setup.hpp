#pragma once
// libcurl as every transfer of the engine uses it, in one place: the process-wide initialisation,
// and what each HTTP(S) handle sets: peer and host always verified (against the given CA file
// alone when there is one), http and https only, timeouts that always end a hung transfer, the
// response-size limit, no signals, and a quick exit so an aborted DNS lookup never waits for its
// thread.
#include "engine/net/transfer_limits.hpp"

#include <string>

typedef void CURL; // NOLINT: as curl.h declares it

namespace zc::net {

// Initialises libcurl for the process on the first call, from whichever thread; later calls
// return that call's outcome. Never undone: a client anywhere may still be transferring.
bool initialise_curl();

// Sets the common options; `error_buffer` (CURL_ERROR_SIZE bytes) receives curl's error text.
// False when curl refused one of them.
bool set_http_options(CURL* easy, const TransferLimits& limits, char* error_buffer);

// Peer and host verification against `ca_file` alone, or the system's store when it is empty; for
// transfers of other protocols (mail) too.
bool set_tls_trust(CURL* easy, const std::string& ca_file);

} // namespace zc::net
