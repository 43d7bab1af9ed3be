#include "webserver/http_answer.hpp"

#include "common/text.hpp"

namespace webserver {

std::string_view HttpAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (common::ascii_equals_ignore_case(key, name)) {
            return value;
        }
    }
    return {};
}

HttpAnswer plain_text_answer(unsigned status, std::string text) {
    HttpAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    answer.body = std::move(text);
    return answer;
}

HttpAnswer json_answer(unsigned status, std::string json_text) {
    HttpAnswer answer;
    answer.status = status;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body = std::move(json_text);
    return answer;
}

}  // namespace webserver
