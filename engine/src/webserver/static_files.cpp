#include "webserver/static_files.hpp"

#include <array>
#include <utility>

#include "webserver/assets.hpp"
#include "webserver/url_text.hpp"

namespace webserver {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
    {"css", "text/css"},
    {"gif", "image/gif"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"mjs", "text/javascript"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"webp", "image/webp"},
}};

}  // namespace

std::string_view content_type_for(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : kTypes) {
        if (known == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

HttpAnswer serve_static(std::string_view request_target) {
    std::string_view name = target_path(request_target);
    while (name.starts_with('/')) {
        name.remove_prefix(1);
    }
    if (name.empty()) {
        name = "index.html";
    }
    const auto file = Assets::get(name);
    if (!file) {
        return plain_text_answer(404, "Not found");
    }
    HttpAnswer answer;
    answer.headers.emplace_back("Content-Type", std::string(content_type_for(file->name)));
    answer.headers.emplace_back("Cache-Control", "no-cache, no-store, must-revalidate");
    answer.headers.emplace_back("Pragma", "no-cache");
    answer.headers.emplace_back("Expires", "0");
    answer.static_body = file->data;
    answer.has_static_body = true;
    return answer;
}

}  // namespace webserver
