#include "BuiltInImages.h"

#include "BinaryData.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace BuiltInImages {

namespace {
int numUnavailableScopes = 0;

struct Bytes {
    const char* data;
    int size;
};

Bytes bytesOf(Picture picture)
{
    switch (picture) {
    case Picture::console:
        return { BinaryData::console_png, BinaryData::console_pngSize };
    case Picture::knob:
        return { BinaryData::knob_png, BinaryData::knob_pngSize };
    case Picture::drawbarBlack:
        return { BinaryData::drawbar_black_png, BinaryData::drawbar_black_pngSize };
    case Picture::drawbarBrown:
        return { BinaryData::drawbar_brown_png, BinaryData::drawbar_brown_pngSize };
    case Picture::drawbarWhite:
        return { BinaryData::drawbar_white_png, BinaryData::drawbar_white_pngSize };
    case Picture::pedalBlackKey:
        return { BinaryData::pedal_black_key_png, BinaryData::pedal_black_key_pngSize };
    case Picture::pedalBlackKeyPushed:
        return { BinaryData::pedal_black_key_push_png, BinaryData::pedal_black_key_push_pngSize };
    case Picture::pedalWhiteKey:
        return { BinaryData::pedal_white_key_png, BinaryData::pedal_white_key_pngSize };
    case Picture::pedalWhiteKeyPushed:
        return { BinaryData::pedal_white_key_push_png, BinaryData::pedal_white_key_push_pngSize };
    }
    return { nullptr, 0 };
}
struct PngReader {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
    std::jmp_buf failed;
};

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto& reader = *static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > reader.size - reader.at)
        png_error(png, "truncated");
    std::memcpy(out, reader.data + reader.at, count);
    reader.at += count;
}

void fail(png_structp png, png_const_charp) { std::longjmp(static_cast<PngReader*>(png_get_error_ptr(png))->failed, 1); }
void ignore(png_structp, png_const_charp) {}

bool isPlainRgba(const Bytes& bytes)
{
    // Signature, then IHDR: bit depth at 24, colour type at 25, interlace at 28.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data);
    return bytes.size > 33 && png_sig_cmp(b, 0, 8) == 0 && b[24] == 8 && b[25] == PNG_COLOR_TYPE_RGBA && b[28] == 0;
}

// Each jump target lives in a function of its own holding plain values only,
// so a fault skips no destructor.
bool readHeader(png_structp png, png_infop info, PngReader& reader, int& width, int& height)
{
    if (setjmp(reader.failed) != 0)
        return false;
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    png_set_bgr(png);  // the byte order of JUCE's ARGB pixels on this platform
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, PngReader& reader, juce::uint8* firstRow, int lineStride, int width, int height)
{
    if (setjmp(reader.failed) != 0)
        return false;
    for (int y = 0; y < height; ++y) {
        auto* row = firstRow + static_cast<std::ptrdiff_t>(y) * lineStride;
        png_read_row(png, row, nullptr);
        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelARGB*>(row + x * 4)->premultiply();
    }
    png_read_end(png, nullptr);
    return true;
}

// The same pixels as JUCE's PNG loader (premultiplied ARGB), decoded straight
// into the image's rows: JUCE's loader first decodes the whole picture into a
// buffer of its own and then copies it pixel by pixel, which cost the start a
// quarter of a second for the console's cabinet picture. Plain 8-bit RGBA
// pictures only; an invalid image for anything else or any fault.
juce::Image decodeRgba(const Bytes& bytes)
{
    if (!isPlainRgba(bytes))
        return {};
    PngReader reader { reinterpret_cast<const unsigned char*>(bytes.data), static_cast<size_t>(bytes.size), 0, {} };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, fail, ignore);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    juce::Image image;
    int width = 0, height = 0;
    if (info != nullptr && readHeader(png, info, reader, width, height) && width > 0 && height > 0) {
        image = juce::Image(juce::Image::ARGB, width, height, false);
        image.getProperties()->set("originalImageHadAlpha", true);
        bool read = false;
        {
            const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            read = pixels.pixelStride == 4
                   && readRows(png, reader, pixels.getLinePointer(0), pixels.lineStride, width, height);
        }
        if (!read)
            image = {};
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return image;
}
}  // namespace

juce::Image get(Picture picture)
{
    if (numUnavailableScopes > 0)
        return {};
    const auto bytes = bytesOf(picture);
    if (bytes.data == nullptr)
        return {};
    // The cache's key for a byte array is its address, as getFromMemory makes it.
    const auto key = static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(bytes.data));
    auto image = juce::ImageCache::getFromHashCode(key);
    if (image.isValid())
        return image;
    image = decodeRgba(bytes);
    if (!image.isValid())
        return juce::ImageCache::getFromMemory(bytes.data, bytes.size);
    juce::ImageCache::addImageToCache(image, key);
    return image;
}

ScopedUnavailable::ScopedUnavailable() { ++numUnavailableScopes; }
ScopedUnavailable::~ScopedUnavailable() { --numUnavailableScopes; }

}  // namespace BuiltInImages
