#include "webserver/router.hpp"

#include <optional>

#include "webserver/url_text.hpp"

namespace webserver {

namespace {

// "/a/b" → {"a", "b"}; "/a/" → {"a", ""}; "/" → {""}.
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    for (;;) {
        const auto slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            return segments;
        }
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

Method method_from_text(std::string_view text) {
    if (text == "GET") return Method::get;
    if (text == "POST") return Method::post;
    if (text == "DELETE") return Method::del;
    return Method::other;
}

std::string_view method_text(Method method) {
    switch (method) {
        case Method::get:
            return "GET";
        case Method::post:
            return "POST";
        case Method::del:
            return "DELETE";
        case Method::other:
            break;
    }
    return "OTHER";
}

std::string_view RouteMatch::param(std::string_view name) const {
    for (const auto& [key, value] : params) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

void Router::add(Method method, std::string_view pattern, std::size_t route_index) {
    Entry entry{method, std::string(pattern), {}, route_index};
    for (const std::string_view segment : split_path(pattern)) {
        if (segment.starts_with(':')) {
            entry.segments.push_back(Segment{std::string(segment.substr(1)), true});
        } else {
            entry.segments.push_back(Segment{std::string(segment), false});
        }
    }
    routes_.push_back(std::move(entry));
}

bool Router::fits(const Entry& entry, const std::vector<std::string_view>& segments) {
    if (entry.segments.size() != segments.size()) {
        return false;
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& pattern = entry.segments[i];
        if (pattern.parameter ? segments[i].empty() : pattern.text != segments[i]) {
            return false;
        }
    }
    return true;
}

RouterResult Router::match(Method method, std::string_view path) const {
    const auto segments = split_path(path);
    // The most specific pattern that fits: literal beats parameter at the
    // first segment where two fitting patterns differ.
    const Entry* best = nullptr;
    for (const Entry& entry : routes_) {
        if (!fits(entry, segments)) {
            continue;
        }
        if (best == nullptr) {
            best = &entry;
            continue;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (entry.segments[i].parameter != best->segments[i].parameter) {
                if (!entry.segments[i].parameter) {
                    best = &entry;
                }
                break;
            }
        }
    }
    if (best == nullptr) {
        return NoRoute{};
    }
    std::string allow;
    for (const Entry& entry : routes_) {
        if (entry.pattern != best->pattern) {
            continue;
        }
        if (entry.method == method && method != Method::other) {
            RouteMatch found;
            found.route_index = entry.route_index;
            for (std::size_t i = 0; i < segments.size(); ++i) {
                if (entry.segments[i].parameter) {
                    found.params.emplace_back(entry.segments[i].text, decode_url_path_segment(segments[i]));
                }
            }
            return found;
        }
        if (!allow.empty()) {
            allow += ", ";
        }
        allow += method_text(entry.method);
    }
    return MethodNotAllowed{std::move(allow)};
}

}  // namespace webserver
