#include "app/bind_address.hpp"

#include "webserver/url_text.hpp"

namespace engine {

common::Result<BindAddress> parse_bind_address(std::string_view text) {
    const auto malformed = [text](std::string_view reason) {
        std::string message = "Failed to parse bind address \"";
        message += text;
        message += "\": ";
        message += reason;
        return common::fail(std::move(message));
    };
    auto authority = webserver::parse_authority(text);
    if (!authority) {
        return malformed(authority.error());
    }
    if (!authority->port) {
        return malformed("expected host:port");
    }
    if (authority->host.empty()) {
        return malformed("the host is empty");
    }
    return BindAddress{std::move(authority->host), *authority->port};
}

}  // namespace engine
