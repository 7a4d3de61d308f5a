/*
 * Writes and reads 8-bit RGB PNG images in memory through libpng. The callbacks append and take
 * stand in for file access, one growing the output vector, the other copying from the input and
 * moving its position on. A libpng error jumps back to the setjmp of the running function, which
 * frees the structs and returns false.
 */
#include "tune/png_file.h"

#include <csetjmp>
#include <cstring>
#include <png.h>

namespace {

void append(png_structp png, png_bytep data, png_size_t n)
{
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

struct reader {
    const std::vector<uint8_t> *in;
    size_t at;
};

void take(png_structp png, png_bytep data, png_size_t n)
{
    auto *r = static_cast<reader *>(png_get_io_ptr(png));
    // Compares with what is left: at 8 of 10 bytes, a request for 4 is more than 2. png_error does
    // not return, so the copy is not reached.
    if (n > r->in->size() - r->at)
        png_error(png, "short file");
    memcpy(data, r->in->data() + r->at, n);
    r->at += n;
}

} // namespace

bool png_encode_rgb(std::vector<uint8_t> &out, int w, int h, const uint8_t *rgb)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, append, no_flush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: at a width of 100, row 2 starts at byte 600.
    for (int y = 0; y < h; y++)
        png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(w) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool png_decode_rgb(const std::vector<uint8_t> &in, int &w, int &h, std::vector<uint8_t> &rgb)
{
    if (in.size() < 8 || png_sig_cmp(in.data(), 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    reader r = {&in, 0};
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &r, take);
    png_read_info(png, info);
    // The rows below are given 3 bytes per pixel; RGBA would write 4 and run past them.
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    w = int(png_get_image_width(png, info));
    h = int(png_get_image_height(png, info));
    // From here on a failed read leaves w, h and rgb changed although the result is false.
    rgb.assign(size_t(w) * size_t(h) * 3, 0);
    for (int y = 0; y < h; y++)
        png_read_row(png, rgb.data() + size_t(y) * size_t(w) * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
