#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "running_engine.hpp"
#include "support/wait_until.hpp"

// Still pictures as an operator loads them: the real engine binary decodes
// a library file on its workers and an image layer shows it on the program.

namespace {

using namespace bringup;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using support::LineClient;

// A w x h PNG in one RGB colour, written with libpng itself.
void write_png(const fs::path& path, std::array<std::uint8_t, 3> rgb, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

struct Library {
    // The worker count as an operator would write it, spaces and all.
    RunningEngine engine{{{"OV_IMAGE_DECODE_WORKERS", " 3 "}}};
    fs::path media = settings::AppSettings::media_dir(engine.home);
    Library() { fs::create_directories(media); }
};

TEST(StillImages, ALoadedLibraryPictureIsShownByAnImageLayer) {
    Library library;
    write_png(library.media / "teal.png", {0, 160, 144}, 32, 18);
    write_png(library.media / "odd.xyz", {255, 0, 0}, 4, 4);
    write_png(library.media / "still.png", {10, 20, 30}, 4, 2);
    RunningEngine& engine = library.engine;
    ASSERT_TRUE(await_connectable(engine.control_port, 20s));
    const auto pgm_id = await_program_surface_id(*engine.process);
    ASSERT_TRUE(pgm_id.has_value());
    LineClient client(engine.control_port);

    struct Load {
        const char* command;
        const char* id_member;
        const char* id;
        const char* file;
    };
    const Load loads[] = {{"image.load", "image_id", "poster", "teal.png"},
                          {"image.load", "image_id", "odd", "odd.xyz"},
                          {"video.load", "video_id", "still", "still.png"}};
    int message_id = 1;
    for (const Load& load : loads) {
        const json reply = send_command(
            client, {{"cmd", load.command}, {load.id_member, load.id}, {"path", (library.media / load.file).string()}},
            message_id++);
        EXPECT_EQ(reply.value("type", ""), "ok") << reply.dump();
    }
    const json add = {{"cmd", "layer.add"},
                      {"screen_id", "main"},
                      {"bus", "pgm"},
                      {"source", {{"type", "image"}, {"image_id", "poster"}}}};
    EXPECT_EQ(send_command(client, add, message_id++).value("type", ""), "layer_added");

    // Teal on program (BGRA) once a render uploaded the picture.
    std::optional<std::array<std::uint8_t, 4>> pixel;
    support::wait_until(
        [&] {
            pixel = centre_pixel(*pgm_id);
            return pixel && (*pixel)[0] > 134 && (*pixel)[0] < 154 && (*pixel)[1] > 150 && (*pixel)[1] < 170 &&
                   (*pixel)[2] < 10;
        },
        20s, 20ms);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_NEAR((*pixel)[0], 144, 8);
    EXPECT_NEAR((*pixel)[1], 160, 8);
    EXPECT_LT((*pixel)[2], 10);

    ASSERT_TRUE(engine.process->await_stdout("[Image] Decode failed for odd: ", 20s)) << engine.process->out();
    const std::string out = engine.process->out();
    EXPECT_NE(out.find("[Image] Started still-image decode workers: 3"), std::string::npos) << out;
    EXPECT_NE(out.find("[Image] Queueing image decode: poster from path: " + (library.media / "teal.png").string()),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[Image] ✅ Decode queued: poster"), std::string::npos);
    EXPECT_NE(out.find("[Image] Loaded: poster (32x18, "), std::string::npos) << out;
    EXPECT_NE(out.find("[Image] Decode failed for odd: Failed to load image '" + (library.media / "odd.xyz").string() +
                       "': unsupported picture format '.xyz'"),
              std::string::npos)
        << out;
    // A picture loaded as a clip goes to the same workers.
    EXPECT_TRUE(engine.process->await_stdout("[Image] Loaded: still (4x2, ", 20s)) << engine.process->out();

    engine.process->send(SIGTERM);
    EXPECT_EQ(engine.process->wait_exit(10s), 0);
}

TEST(StillImages, TheDecodeWorkerCountFollowsTheOperatorsSettingWithinItsRange) {
    struct Case {
        const char* configured;
        const char* started;
    };
    const Case cases[] = {{"0", "1"}, {"12", "8"}, {"\t2\n", "2"}};
    for (const Case& c : cases) {
        RunningEngine engine{{{"OV_IMAGE_DECODE_WORKERS", c.configured}}};
        EXPECT_TRUE(engine.process->await_stdout(std::string("[Image] Started still-image decode workers: ") + c.started + "\n",
                                                 20s))
            << c.configured << "\n"
            << engine.process->out();
        engine.process->send(SIGTERM);
        EXPECT_EQ(engine.process->wait_exit(10s), 0) << c.configured;
    }
}

}  // namespace
