#pragma once
// Two small picture formats OpenImageIO does not read, decoded here: QOI and
// farbfeld. Internal to this layer; image_reader.cpp picks them by extension.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/image/image.hpp"

namespace platform::image::detail {

enum class OwnFormat : std::uint8_t { qoi, farbfeld };

std::expected<ImageSize, std::string> read_own_format_size(OwnFormat format, const std::filesystem::path& path);
// Refuses a side above `max_side_px` from the header, before decoding.
std::expected<RgbaPicture, std::string> read_own_format_rgba8(OwnFormat format, const std::filesystem::path& path,
                                                              std::uint32_t max_side_px);

}  // namespace platform::image::detail
