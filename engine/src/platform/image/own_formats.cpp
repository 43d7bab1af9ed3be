#include "platform/image/own_formats.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace platform::image::detail {

namespace {

constexpr std::size_t kQoiHeaderBytes = 14;
constexpr std::size_t kFarbfeldHeaderBytes = 16;

std::uint32_t big_endian_u32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot open the file");
    std::vector<std::uint8_t> bytes;
    bytes.resize(limit);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot open the file");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::expected<ImageSize, std::string> header_size(OwnFormat format, std::span<const std::uint8_t> bytes) {
    if (format == OwnFormat::qoi) {
        if (bytes.size() < kQoiHeaderBytes || std::memcmp(bytes.data(), "qoif", 4) != 0) {
            return std::unexpected("not a QOI file");
        }
        const std::uint8_t channels = bytes[12];
        if (channels != 3 && channels != 4) return std::unexpected("not a QOI file: bad channel count");
    } else if (bytes.size() < kFarbfeldHeaderBytes || std::memcmp(bytes.data(), "farbfeld", 8) != 0) {
        return std::unexpected("not a farbfeld file");
    }
    const std::size_t at = format == OwnFormat::qoi ? 4 : 8;
    const ImageSize size{big_endian_u32(bytes.data() + at), big_endian_u32(bytes.data() + at + 4)};
    if (size.width_px == 0 || size.height_px == 0) return std::unexpected("the picture has no pixels");
    return size;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_qoi(std::span<const std::uint8_t> data,
                                                                  std::size_t pixel_count) {
    std::vector<std::uint8_t> rgba(pixel_count * 4);
    std::array<std::array<std::uint8_t, 4>, 64> seen{};
    std::array<std::uint8_t, 4> px{0, 0, 0, 255};
    std::size_t at = kQoiHeaderBytes;
    std::size_t run = 0;
    const auto need = [&](std::size_t count) { return at + count <= data.size(); };
    for (std::size_t pixel = 0; pixel < pixel_count; ++pixel) {
        if (run > 0) {
            --run;
        } else {
            if (!need(1)) return std::unexpected("the QOI data ends early");
            const std::uint8_t tag = data[at++];
            if (tag == 0xFE) {
                if (!need(3)) return std::unexpected("the QOI data ends early");
                px = {data[at], data[at + 1], data[at + 2], px[3]};
                at += 3;
            } else if (tag == 0xFF) {
                if (!need(4)) return std::unexpected("the QOI data ends early");
                px = {data[at], data[at + 1], data[at + 2], data[at + 3]};
                at += 4;
            } else if ((tag & 0xC0) == 0x00) {
                px = seen[tag];
            } else if ((tag & 0xC0) == 0x40) {
                px[0] = static_cast<std::uint8_t>(px[0] + ((tag >> 4) & 3) - 2);
                px[1] = static_cast<std::uint8_t>(px[1] + ((tag >> 2) & 3) - 2);
                px[2] = static_cast<std::uint8_t>(px[2] + (tag & 3) - 2);
            } else if ((tag & 0xC0) == 0x80) {
                if (!need(1)) return std::unexpected("the QOI data ends early");
                const std::uint8_t second = data[at++];
                const int green = (tag & 0x3F) - 32;
                px[0] = static_cast<std::uint8_t>(px[0] + green - 8 + ((second >> 4) & 0x0F));
                px[1] = static_cast<std::uint8_t>(px[1] + green);
                px[2] = static_cast<std::uint8_t>(px[2] + green - 8 + (second & 0x0F));
            } else {
                run = tag & 0x3F;
            }
            seen[(px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64] = px;
        }
        std::memcpy(rgba.data() + pixel * 4, px.data(), 4);
    }
    return rgba;
}

}  // namespace

std::expected<ImageSize, std::string> read_own_format_size(OwnFormat format, const std::filesystem::path& path) {
    auto head = read_file(path, kFarbfeldHeaderBytes);
    if (!head) return std::unexpected(head.error());
    return header_size(format, *head);
}

std::expected<RgbaPicture, std::string> read_own_format_rgba8(OwnFormat format, const std::filesystem::path& path,
                                                              std::uint32_t max_side_px) {
    const auto size = read_own_format_size(format, path);
    if (!size) return std::unexpected(size.error());
    if (size->width_px > max_side_px || size->height_px > max_side_px) {
        return std::unexpected("the picture is " + std::to_string(size->width_px) + "x" +
                               std::to_string(size->height_px) + ", larger than the largest texture (" +
                               std::to_string(max_side_px) + ")");
    }
    const std::size_t pixel_count = static_cast<std::size_t>(size->width_px) * size->height_px;
    if (format == OwnFormat::farbfeld) {
        // Checked against the file's length before anything is allocated.
        std::error_code failed;
        const auto file_bytes = std::filesystem::file_size(path, failed);
        if (failed || file_bytes < kFarbfeldHeaderBytes + pixel_count * 8) {
            return std::unexpected("the farbfeld data ends early");
        }
    }
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (format == OwnFormat::qoi) {
        auto rgba = decode_qoi(*bytes, pixel_count);
        if (!rgba) return std::unexpected(rgba.error());
        return RgbaPicture{size->width_px, size->height_px, std::move(*rgba)};
    }
    if (bytes->size() < kFarbfeldHeaderBytes + pixel_count * 8) return std::unexpected("the farbfeld data ends early");
    std::vector<std::uint8_t> rgba(pixel_count * 4);
    const std::uint8_t* samples = bytes->data() + kFarbfeldHeaderBytes;
    for (std::size_t i = 0; i < pixel_count * 4; ++i) {
        const unsigned wide = (unsigned{samples[i * 2]} << 8) | samples[i * 2 + 1];
        rgba[i] = static_cast<std::uint8_t>((wide + 128) / 257);
    }
    return RgbaPicture{size->width_px, size->height_px, std::move(rgba)};
}

}  // namespace platform::image::detail
