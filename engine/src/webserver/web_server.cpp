#include "webserver/web_server_parts.hpp"

#include "engine_state/engine_state.hpp"
#include "webserver/routes.hpp"

namespace webserver {

WebServer::WebServer(std::shared_ptr<engine::EngineState> state_, WebServerOptions options_)
    : state(std::move(state_)),
      options(std::move(options_)),
      router(build_router()),
      feeds(state->status, state->previews) {
    // The same dispatcher and relay queues as the TCP control connections.
    hooks.dispatch = options.dispatch;
    hooks.relay = options.relay;
}

std::shared_ptr<WebServer> make_web_server(std::shared_ptr<engine::EngineState> state, WebServerOptions options) {
    return std::make_shared<WebServer>(std::move(state), std::move(options));
}

}  // namespace webserver
