// Opens a shared surface by id and prints its size and the bytes of one
// pixel: "<width> <height> <b0> <b1> <b2> <b3>". Exit status 1 on failure.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/surface/shared_surface.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: surface_reader_helper <id> <x> <y>\n");
        return 2;
    }
    const auto id = static_cast<std::uint32_t>(std::stoul(argv[1]));
    const auto x = static_cast<std::uint32_t>(std::stoul(argv[2]));
    const auto y = static_cast<std::uint32_t>(std::stoul(argv[3]));
    auto reader = platform::surface::SurfaceReader::open(id);
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().c_str());
        return 1;
    }
    auto pixels = reader->read_pixels();
    if (!pixels) {
        std::fprintf(stderr, "%s\n", pixels.error().c_str());
        return 1;
    }
    const auto& info = reader->info();
    if (x >= info.width || y >= info.height) return 1;
    const std::size_t offset = static_cast<std::size_t>(y) * info.bytes_per_row + x * platform::surface::bytes_per_element(info.format);
    std::printf("%u %u %u %u %u %u\n", info.width, info.height, (*pixels)[offset], (*pixels)[offset + 1],
                (*pixels)[offset + 2], (*pixels)[offset + 3]);
    return 0;
}
