#pragma once
// The fallback for every path no route claims: the embedded browser
// application, or 404 "Not found". Names are never resolved against the file
// system, so no request can reach a file outside the table.
#include <string_view>

#include "webserver/http_answer.hpp"

namespace webserver {

// Reads only the target's path (no percent-decoding; the query is ignored).
HttpAnswer serve_static(std::string_view request_target);

// The content type for a file name by its last extension;
// "application/octet-stream" for none or an unknown one.
std::string_view content_type_for(std::string_view name);

}  // namespace webserver
