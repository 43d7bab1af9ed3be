#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/image/image.hpp"
#include "platform/image/own_formats.hpp"

namespace platform::image {

namespace {

// The reader plug-in by the file name's extension. OpenImageIO would
// otherwise try every plug-in on a file it does not recognise, so a file
// named ".png" that holds something else would still be decoded as that.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kFormatsByExtension{{
    {".png", "png"},
    {".jpg", "jpeg"},
    {".jpeg", "jpeg"},
    {".gif", "gif"},
    {".webp", "webp"},
    {".bmp", "bmp"},
    {".tif", "tiff"},
    {".tiff", "tiff"},
    {".tga", "targa"},
    {".ico", "ico"},
    {".pnm", "pnm"},
    {".pbm", "pnm"},
    {".pgm", "pnm"},
    {".ppm", "pnm"},
    {".hdr", "hdr"},
    {".exr", "openexr"},
    {".dds", "dds"},
}};

std::string lowercase_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::expected<std::string_view, std::string> format_for(const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    for (const auto& [known, format] : kFormatsByExtension) {
        if (extension == known) return format;
    }
    if (extension.empty()) return std::unexpected("the file name has no picture format extension");
    return std::unexpected("unsupported picture format '" + extension + "'");
}

std::string reader_error(OIIO::ImageInput* input, std::string_view fallback) {
    std::string text = input != nullptr ? input->geterror() : OIIO::geterror();
    if (text.empty()) text = fallback;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

struct OpenedPicture {
    std::unique_ptr<OIIO::ImageInput> input;
    OIIO::ImageSpec spec;
};

std::expected<OpenedPicture, std::string> open_picture(const std::filesystem::path& path) {
    auto format = format_for(path);
    if (!format) return std::unexpected(format.error());
    OpenedPicture opened;
    opened.input = OIIO::ImageInput::create(std::string(*format));
    if (!opened.input) return std::unexpected(reader_error(nullptr, "no reader for the picture format"));
    if (!opened.input->open(path.string(), opened.spec)) {
        return std::unexpected(reader_error(opened.input.get(), "cannot open the file"));
    }
    if (opened.spec.width <= 0 || opened.spec.height <= 0 || opened.spec.nchannels <= 0) {
        return std::unexpected("the picture has no pixels");
    }
    return opened;
}

// Grey or grey and alpha to RGBA; RGBA as it is.
std::vector<std::uint8_t> expand_to_rgba(std::vector<std::uint8_t> samples, std::size_t pixel_count,
                                         int channels) {
    if (channels == 4) return samples;
    std::vector<std::uint8_t> rgba(pixel_count * 4);
    for (std::size_t i = 0; i < pixel_count; ++i) {
        const std::uint8_t* in = samples.data() + i * static_cast<std::size_t>(channels);
        std::uint8_t* out = rgba.data() + i * 4;
        out[0] = out[1] = out[2] = in[0];
        out[3] = channels == 2 ? in[1] : 255;
    }
    return rgba;
}

// QOI and farbfeld, which OpenImageIO does not read.
std::optional<detail::OwnFormat> own_format_for(const std::filesystem::path& path) {
    const std::string extension = lowercase_extension(path);
    if (extension == ".qoi") return detail::OwnFormat::qoi;
    if (extension == ".ff") return detail::OwnFormat::farbfeld;
    return std::nullopt;
}

}  // namespace

std::expected<ImageSize, std::string> read_image_size(const std::filesystem::path& path) {
    if (const auto own = own_format_for(path)) return detail::read_own_format_size(*own, path);
    auto opened = open_picture(path);
    if (!opened) return std::unexpected(opened.error());
    return ImageSize{static_cast<std::uint32_t>(opened->spec.width), static_cast<std::uint32_t>(opened->spec.height)};
}

std::expected<RgbaPicture, std::string> read_image_rgba8(const std::filesystem::path& path,
                                                         std::uint32_t max_side_px,
                                                         std::vector<std::uint8_t> storage) {
    if (const auto own = own_format_for(path)) return detail::read_own_format_rgba8(*own, path, max_side_px);
    auto opened = open_picture(path);
    if (!opened) return std::unexpected(opened.error());
    const auto width = static_cast<std::uint32_t>(opened->spec.width);
    const auto height = static_cast<std::uint32_t>(opened->spec.height);
    // Refused before a pixel is decoded: a small file can claim a picture
    // that would take gigabytes to hold.
    if (width > max_side_px || height > max_side_px) {
        return std::unexpected("the picture is " + std::to_string(width) + "x" + std::to_string(height) +
                               ", larger than the largest texture (" + std::to_string(max_side_px) + ")");
    }
    const int channels = std::min(opened->spec.nchannels, 4);
    const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint8_t> samples = std::move(storage);
    // RGB (most photographs) goes straight into the RGBA layout, four bytes
    // a pixel, and only the alpha bytes are filled in after.
    const bool rgb_in_place = channels == 3;
    samples.resize(pixel_count * (rgb_in_place ? 4 : static_cast<std::size_t>(channels)));
    const OIIO::stride_t pixel_stride = rgb_in_place ? 4 : OIIO::AutoStride;
    if (!opened->input->read_image(0, 0, 0, channels, OIIO::TypeDesc::UINT8, samples.data(), pixel_stride)) {
        return std::unexpected(reader_error(opened->input.get(), "cannot decode the pixels"));
    }
    opened->input->close();
    if (rgb_in_place) {
        for (std::size_t i = 0; i < pixel_count; ++i) samples[i * 4 + 3] = 255;
        return RgbaPicture{width, height, std::move(samples)};
    }
    return RgbaPicture{width, height, expand_to_rgba(std::move(samples), pixel_count, channels)};
}

}  // namespace platform::image
