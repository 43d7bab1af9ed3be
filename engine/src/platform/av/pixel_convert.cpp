#include "platform/av/pixel_convert.hpp"

#include <memory>
#include <vector>

#include <libyuv/convert_argb.h>

#include "platform/av/yuv_constants.hpp"

namespace platform::av {

YuvMatrix default_yuv_matrix(std::uint32_t height) {
    return height >= 720 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
}

namespace detail {

const libyuv::YuvConstants* yuv_constants(YuvMatrix matrix, bool full_range) {
    switch (matrix) {
        case YuvMatrix::Bt709: return full_range ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
        case YuvMatrix::Bt2020: return full_range ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
        case YuvMatrix::Bt601: break;
    }
    return full_range ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

}  // namespace detail

namespace {

// Y'CbCr → R'G'B' coefficients (Kr, Kb) of each matrix.
struct MatrixCoefficients {
    double kr, kb;
};

MatrixCoefficients coefficients_of(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::Bt709: return {0.2126, 0.0722};
        case YuvMatrix::Bt2020: return {0.2627, 0.0593};
        case YuvMatrix::Bt601: break;
    }
    return {0.299, 0.114};
}

std::uint8_t clamp_byte(std::int32_t value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void nv12_to_bgra(const PicturePlane& luma, const PicturePlane& chroma, YuvMatrix matrix, bool full_range,
                  std::uint8_t* bgra, int bgra_stride, std::uint32_t width, std::uint32_t height) {
    // 16.16 fixed point: exact to well under one code value, unlike the
    // 6-bit tables of the fast converters, so colour bars come back as bars.
    const MatrixCoefficients k = coefficients_of(matrix);
    const double kg = 1.0 - k.kr - k.kb;
    const double luma_scale = full_range ? 1.0 : 255.0 / 219.0;
    const double chroma_scale = full_range ? 1.0 : 255.0 / 224.0;
    const auto fixed = [](double value) { return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5)); };
    const std::int32_t y_gain = fixed(luma_scale);
    const std::int32_t r_cr = fixed(2.0 * (1.0 - k.kr) * chroma_scale);
    const std::int32_t g_cb = fixed(-2.0 * (1.0 - k.kb) * k.kb / kg * chroma_scale);
    const std::int32_t g_cr = fixed(-2.0 * (1.0 - k.kr) * k.kr / kg * chroma_scale);
    const std::int32_t b_cb = fixed(2.0 * (1.0 - k.kb) * chroma_scale);
    const std::int32_t y_offset = full_range ? 0 : 16;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* y_row = luma.data + static_cast<std::ptrdiff_t>(row) * luma.stride_bytes;
        const std::uint8_t* c_row = chroma.data + static_cast<std::ptrdiff_t>(row / 2) * chroma.stride_bytes;
        std::uint8_t* out = bgra + static_cast<std::ptrdiff_t>(row) * bgra_stride;
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::int32_t y = (static_cast<std::int32_t>(y_row[column]) - y_offset) * y_gain;
            const std::int32_t cb = static_cast<std::int32_t>(c_row[(column / 2) * 2]) - 128;
            const std::int32_t cr = static_cast<std::int32_t>(c_row[(column / 2) * 2 + 1]) - 128;
            constexpr std::int32_t half = 1 << 15;
            out[column * 4 + 0] = clamp_byte((y + b_cb * cb + half) >> 16);
            out[column * 4 + 1] = clamp_byte((y + g_cb * cb + g_cr * cr + half) >> 16);
            out[column * 4 + 2] = clamp_byte((y + r_cr * cr + half) >> 16);
            out[column * 4 + 3] = 255;
        }
    }
}

Picture nv12_picture_to_bgra(const Picture& nv12, YuvMatrix matrix) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(nv12.width) * nv12.height * 4);
    const int stride = static_cast<int>(nv12.width * 4);
    nv12_to_bgra(nv12.planes[0], nv12.planes[1], matrix, nv12.colour.full_range, pixels->data(), stride, nv12.width,
                 nv12.height);
    Picture picture;
    picture.format = PictureFormat::Bgra8;
    picture.width = nv12.width;
    picture.height = nv12.height;
    picture.planes[0] = PicturePlane{pixels->data(), stride, nv12.width, nv12.height};
    picture.colour = nv12.colour;
    picture.colour.full_range = false;
    picture.storage = std::move(pixels);
    return picture;
}

}  // namespace platform::av
