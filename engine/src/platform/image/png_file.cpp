#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image/image.hpp"

namespace platform::image {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libpng reports errors through a callback that must not return; the text
// is kept and the write unwinds by longjmp to the one setjmp below.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

void on_png_error(png_structp png, png_const_charp message) {
    static_cast<PngWriter*>(png_get_error_ptr(png))->error = message != nullptr ? message : "unknown error";
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// The C library keeps no C++ objects alive across its longjmp: everything
// here is plain data owned by the caller.
bool write_png_rows(PngWriter& writer, std::FILE* file, std::uint32_t width, std::uint32_t height,
                    png_bytep* rows) {
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_init_io(writer.png, file);
    png_set_IHDR(writer.png, writer.info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    png_write_image(writer.png, rows);
    png_write_end(writer.png, writer.info);
    return true;
}

std::unexpected<PngError> fail(PngError::Step step, std::string cause) {
    return std::unexpected<PngError>(PngError{step, std::move(cause)});
}

}  // namespace

std::expected<void, PngError> write_png_file(const std::filesystem::path& path, RgbaImage image) {
    // libpng takes rows as non-const pointers but only reads them when no
    // transformation is set, as here.
    std::vector<png_bytep> rows(image.height_px);
    for (std::uint32_t y = 0; y < image.height_px; ++y) {
        rows[y] = const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width_px * 4);
    }

    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail(PngError::Step::open_file, std::strerror(errno));
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, on_png_error, on_png_warning);
    if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
    if (writer.png == nullptr || writer.info == nullptr) {
        return fail(PngError::Step::set_up_encoder, "libpng could not allocate its encoder");
    }
    if (!write_png_rows(writer, file.get(), image.width_px, image.height_px, rows.data())) {
        return fail(PngError::Step::encode, writer.error);
    }
    if (std::fflush(file.get()) != 0) return fail(PngError::Step::flush, std::strerror(errno));
    return {};
}

}  // namespace platform::image
