#include "webserver/static_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "webserver/assets.hpp"

namespace {

struct StaticCase {
    const char* name;
    const char* target;
    const char* file;  // the embedded file expected, "" for 404
    const char* type;
};

class StaticFiles : public ::testing::TestWithParam<StaticCase> {};

TEST_P(StaticFiles, ServeTheEmbeddedFileOrNotFound) {
    const auto& param = GetParam();
    const webserver::HttpAnswer answer = webserver::serve_static(param.target);
    if (std::string_view(param.file).empty()) {
        EXPECT_EQ(answer.status, 404U);
        EXPECT_EQ(answer.body_view(), "Not found");
        return;
    }
    const auto file = webserver::Assets::get(param.file);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(answer.status, 200U);
    EXPECT_EQ(answer.header("Content-Type"), param.type);
    EXPECT_EQ(answer.header("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(answer.header("Pragma"), "no-cache");
    EXPECT_EQ(answer.header("Expires"), "0");
    // The body is the embedded bytes themselves, not a copy.
    EXPECT_EQ(answer.body_view().data(), file->data.data());
    EXPECT_EQ(answer.body_view().size(), file->data.size());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, StaticFiles,
    ::testing::Values(StaticCase{"Root", "/", "index.html", "text/html"},
                      StaticCase{"EmptyPath", "", "index.html", "text/html"},
                      StaticCase{"AllLeadingSlashes", "//index.html", "index.html", "text/html"},
                      StaticCase{"QueryIgnored", "/styles.css?v=77", "styles.css", "text/css"},
                      StaticCase{"Script", "/app.js?v=1", "app.js", "text/javascript"},
                      StaticCase{"CaseDiffers", "/INDEX.HTML", "", ""},
                      StaticCase{"PercentEncoded", "/index%2Ehtml", "", ""},
                      StaticCase{"NoEntryPageFallback", "/dashboard", "", ""},
                      StaticCase{"DotDotStaysInside", "/../index.html", "", ""},
                      StaticCase{"DotSegment", "/./index.html", "", ""},
                      StaticCase{"EncodedDotDot", "/%2e%2e/%2e%2e/etc/passwd", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Assets, TableIsSortedAndLooksUpExactNames) {
    const auto files = webserver::Assets::all();
    ASSERT_FALSE(files.empty());
    for (std::size_t i = 1; i < files.size(); ++i) {
        EXPECT_LT(files[i - 1].name, files[i].name);
    }
    EXPECT_FALSE(webserver::Assets::get("").has_value());
    EXPECT_FALSE(webserver::Assets::get("Index.html").has_value());
    const auto index = webserver::Assets::get("index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_NE(index->data.find("<!DOCTYPE html>"), std::string_view::npos);
    EXPECT_TRUE(index->last_modified.has_value());
}

TEST(ContentTypes, ByLastExtension) {
    EXPECT_EQ(webserver::content_type_for("index.html"), "text/html");
    EXPECT_EQ(webserver::content_type_for("logo.png"), "image/png");
    EXPECT_EQ(webserver::content_type_for("app.js.backup.20260117_122554"), "application/octet-stream");
    EXPECT_EQ(webserver::content_type_for("README"), "application/octet-stream");
}

}  // namespace
