#include "settings/client_checks.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "common/text.hpp"

namespace settings {
namespace {

namespace fs = std::filesystem;

// A trailing separator leaves an empty last element, which would stop a
// folder from counting as its own prefix.
fs::path without_trailing_separator(fs::path path) {
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

bool lies_within(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// weakly_canonical resolves only links whose target exists: a dangling link
// stays in the result, and creating the recording through it would write
// wherever it points. Any link left after resolution is such a link.
bool passes_through_link(const fs::path& resolved_path) {
    fs::path prefix;
    for (const fs::path& part : resolved_path) {
        prefix /= part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(prefix, error))) return true;
    }
    return false;
}

common::Result<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return common::fail(error.message());
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (error) return common::fail(error.message());
    return without_trailing_separator(canonical);
}

bool is_host_name(std::string_view host) {
    // RFC 1123 names; underscores are allowed because local service names
    // carry them in practice.
    if (host.empty() || host.size() > 253) return false;
    std::size_t label_start = 0;
    while (label_start <= host.size()) {
        std::size_t dot = host.find('.', label_start);
        if (dot == std::string_view::npos) dot = host.size();
        std::string_view label = host.substr(label_start, dot - label_start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '-' || c == '_';
            if (!allowed) return false;
        }
        label_start = dot + 1;
    }
    return true;
}

bool looks_like_ipv4(std::string_view host) {
    return !host.empty() && std::ranges::all_of(host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

bool parses_as(int family, std::string_view host) {
    unsigned char buffer[sizeof(in6_addr)];
    const std::string text(host);
    return inet_pton(family, text.c_str(), buffer) == 1;
}

bool is_port(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned port = 0;
    std::from_chars(text.data(), text.data() + text.size(), port);
    return port >= 1 && port <= 65535;
}

// Built by appending: g++ 12 at -O3 reports a false buffer overflow for
// "'" + std::string(...) here.
std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

common::Result<void> refuse_address(std::string_view address, std::string_view reason) {
    return common::fail("Failed to accept slave_engine_addr " + quote(address) + ": " + std::string(reason));
}

}  // namespace

common::Result<void> check_record_path(std::string_view record_path, const fs::path& home) {
    const std::string_view trimmed = common::trim_unicode_whitespace(record_path);
    if (trimmed.empty()) return {};
    const std::string quoted = quote(trimmed);
    // The file system would stop at a NUL and so see another path than the one checked.
    if (trimmed.find('\0') != std::string_view::npos)
        return common::fail("Failed to accept record_path " + quoted + ": it contains a NUL character");
    if (home.empty() || !home.is_absolute())
        return common::fail("Failed to accept record_path " + quoted + ": the home folder is unknown");
    auto folder = resolved(home);
    if (!folder) return common::fail("Failed to resolve the home folder '" + home.string() + "': " + folder.error());
    auto target = resolved(fs::path(std::string(trimmed)));
    if (!target) return common::fail("Failed to resolve record_path " + quoted + ": " + target.error());
    if (passes_through_link(*target))
        return common::fail("Failed to accept record_path " + quoted + ": it passes through a broken symbolic link");
    if (!lies_within(*target, *folder))
        return common::fail("Failed to accept record_path " + quoted + ": recordings must be written inside the home folder '" +
                            folder->string() + "'");
    return {};
}

common::Result<void> check_client_output(const OutputConfig& output, const fs::path& home) {
    // Checked whatever the kind: an update may turn the output into a
    // recording without sending the path again.
    if (output.record_path) return check_record_path(*output.record_path, home);
    return {};
}

common::Result<void> check_slave_engine_addr(std::string_view address) {
    const std::string_view trimmed = common::trim_unicode_whitespace(address);
    if (trimmed.empty()) return {};
    std::string_view host;
    std::string_view port;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos || close + 1 >= trimmed.size() || trimmed[close + 1] != ':')
            return refuse_address(address, "expected [IPv6 address]:port");
        host = trimmed.substr(1, close - 1);
        port = trimmed.substr(close + 2);
        if (!parses_as(AF_INET6, host)) return refuse_address(address, "the host is not a valid IPv6 address");
    } else {
        const std::size_t colon = trimmed.rfind(':');
        if (colon == std::string_view::npos) return refuse_address(address, "expected host:port");
        host = trimmed.substr(0, colon);
        port = trimmed.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return refuse_address(address, "an IPv6 host must stand in square brackets");
        const bool valid_host = looks_like_ipv4(host) ? parses_as(AF_INET, host) : is_host_name(host);
        if (!valid_host) return refuse_address(address, "the host is not a valid name or IPv4 address");
    }
    if (!is_port(port)) return refuse_address(address, "the port must be a number from 1 to 65535");
    return {};
}

common::Result<void> check_client_redundancy(const RedundancySettings& redundancy) {
    return check_slave_engine_addr(redundancy.slave_engine_addr);
}

}  // namespace settings
