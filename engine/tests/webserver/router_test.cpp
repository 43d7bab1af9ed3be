#include "webserver/router.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "webserver/routes.hpp"

namespace {

using webserver::Method;

TEST(RouteTable, RegistersEightyFiveDistinctRoutes) {
    const auto routes = webserver::route_table();
    EXPECT_EQ(routes.size(), 85U);
    std::set<std::pair<Method, std::string_view>> distinct;
    std::size_t under_api = 0;
    for (const auto& route : routes) {
        distinct.emplace(route.method, route.path);
        under_api += route.path.starts_with("/api/") ? 1 : 0;
        if (route.kind == webserver::RouteKind::unavailable) {
            EXPECT_FALSE(route.unavailable_text.empty()) << route.path;
        }
    }
    EXPECT_EQ(distinct.size(), routes.size());
    EXPECT_EQ(under_api, 80U);
}

struct RoutingCase {
    const char* name;
    Method method;
    const char* path;
    const char* handler;  // expected handler, "" for no route
    const char* allow;    // expected Allow of a 405, "" when not 405
};

class Routing : public ::testing::TestWithParam<RoutingCase> {
protected:
    static inline const webserver::Router router = webserver::build_router();
};

TEST_P(Routing, PicksTheRouteOrRefusesTheMethod) {
    const auto& param = GetParam();
    const auto result = router.match(param.method, param.path);
    if (const auto* match = std::get_if<webserver::RouteMatch>(&result)) {
        EXPECT_EQ(webserver::route_table()[match->route_index].handler_name, param.handler);
        EXPECT_STREQ(param.allow, "");
    } else if (const auto* refused = std::get_if<webserver::MethodNotAllowed>(&result)) {
        EXPECT_EQ(refused->allow, param.allow);
        EXPECT_STREQ(param.handler, "");
    } else {
        EXPECT_STREQ(param.handler, "");
        EXPECT_STREQ(param.allow, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Routing,
    ::testing::Values(
        RoutingCase{"CommandSocket", Method::get, "/ws", "ws_handler", ""},
        RoutingCase{"LiteralBeatsParameter", Method::post, "/api/presets/reorder", "presets_reorder", ""},
        RoutingCase{"LiteralPathWrongMethodIsNotAPresetId", Method::get, "/api/presets/reorder", "", "POST"},
        RoutingCase{"FoldersListIsGetOnly", Method::del, "/api/storage/folders", "", "GET"},
        RoutingCase{"FoldersList", Method::get, "/api/storage/folders", "storage_list_folders", ""},
        RoutingCase{"ParameterRoute", Method::del, "/api/storage/clip-1", "storage_delete", ""},
        RoutingCase{"OutputsAllowGetAndPost", Method::other, "/api/outputs", "", "GET, POST"},
        RoutingCase{"TrailingSlashIsNoRoute", Method::get, "/api/presets/", "", ""},
        RoutingCase{"UnknownApiPathIsNoRoute", Method::get, "/api/missing", "", ""},
        RoutingCase{"CaseIsNotFolded", Method::get, "/API/presets", "", ""},
        RoutingCase{"EmptySegmentIsNoParameter", Method::get, "/api/shaders//thumbnail", "", ""},
        RoutingCase{"DeepParameterRoute", Method::post, "/api/storage/folders/a%20b/rename", "storage_rename_folder",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Routing, PathParametersArrivePercentDecoded) {
    const auto router = webserver::build_router();
    const auto result = router.match(Method::post, "/api/storage/folders/My%20Clips/rename");
    const auto* match = std::get_if<webserver::RouteMatch>(&result);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->param("folder_name"), "My Clips");
}

}  // namespace
