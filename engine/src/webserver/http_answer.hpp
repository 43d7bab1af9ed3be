#pragma once
// An HTTP answer as the handlers build it, free of the HTTP library, so the
// route table and the static files can be tested without a socket.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webserver {

struct HttpAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set instead of body for bytes that live in the program image (the
    // embedded files), so serving them copies nothing.
    std::string_view static_body;
    bool has_static_body = false;

    std::string_view body_view() const { return has_static_body ? static_body : std::string_view(body); }
    // The first value of a header, compared without case; empty when absent.
    std::string_view header(std::string_view name) const;
};

// Status with a plain-text UTF-8 body, the form every REST error takes.
HttpAnswer plain_text_answer(unsigned status, std::string text);
HttpAnswer json_answer(unsigned status, std::string json_text);

}  // namespace webserver
