#pragma once
// Maps a method and a path to a route. Patterns are literal paths whose
// segments may be parameters (":name", one non-empty segment each). A path
// is matched exactly (no trailing-slash redirect, no case folding) and by
// path alone; where a literal and a parameter pattern both fit, the literal
// wins at the first segment where they differ, so "/api/presets/reorder" is
// never read as a preset id. The method is checked only after the path has
// picked its pattern: a wrong method gives "not allowed" with the methods
// that pattern has, never the fallback.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace webserver {

enum class Method { get, post, del, other };

Method method_from_text(std::string_view text);
std::string_view method_text(Method method);

struct RouteMatch {
    std::size_t route_index = 0;
    // Percent-decoded, in pattern order.
    std::vector<std::pair<std::string, std::string>> params;

    std::string_view param(std::string_view name) const;
};

struct MethodNotAllowed {
    std::string allow;  // "GET, POST"
};

struct NoRoute {};

using RouterResult = std::variant<RouteMatch, MethodNotAllowed, NoRoute>;

class Router {
public:
    // route_index is what a match reports back; the router does not own routes.
    void add(Method method, std::string_view pattern, std::size_t route_index);
    RouterResult match(Method method, std::string_view path) const;
    std::size_t size() const { return routes_.size(); }

private:
    struct Segment {
        std::string text;
        bool parameter = false;
    };
    struct Entry {
        Method method;
        std::string pattern;
        std::vector<Segment> segments;
        std::size_t route_index;
    };
    static bool fits(const Entry& entry, const std::vector<std::string_view>& segments);
    std::vector<Entry> routes_;
};

}  // namespace webserver
