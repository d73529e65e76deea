// The compiled-in pictures: each decodes to the size and alpha kind the
// widgets' drawing rules assume, and the rows those rules rely on hold what
// they must (the cabinet's window, the drawbar scale and handle, the knob's
// pointer).
#include "BinaryData.h"
#include "BuiltInImages.h"

#include <gtest/gtest.h>
#include <cstring>
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

using BuiltInImages::Picture;

// Checks the compiled-in pictures in two ways. A table-driven test takes each entry's raw bytes
// through JUCE's loader and compares size, alpha and pixels with what BuiltInImages::get returns.
// The tests after it probe chosen pixels of the cabinet, the drawbars and the knob, in picture
// coordinates. They share no state beyond the constant table and whatever BuiltInImages keeps
// between calls.
struct PictureCase {
    const char* resource;
    const char* file;
    Picture picture;
    int width, height;
    bool hasAlpha;
};

// The order matters: the same index reads this table and BinaryData's two name lists, so a new
// picture must go in at the position it has there.
const PictureCase pictureTable[] = {
    { "console_png", "console.png", Picture::console, 1891, 974, true },
    { "knob_png", "knob.png", Picture::knob, 176, 162, true },
    { "drawbar_black_png", "drawbar_black.png", Picture::drawbarBlack, 160, 600, true },
    { "drawbar_brown_png", "drawbar_brown.png", Picture::drawbarBrown, 160, 600, true },
    { "drawbar_white_png", "drawbar_white.png", Picture::drawbarWhite, 160, 600, true },
    { "pedal_black_key_png", "pedal_black_key.png", Picture::pedalBlackKey, 44, 427, false },
    { "pedal_black_key_push_png", "pedal_black_key_push.png", Picture::pedalBlackKeyPushed, 44, 427, false },
    { "pedal_white_key_png", "pedal_white_key.png", Picture::pedalWhiteKey, 44, 620, false },
    { "pedal_white_key_push_png", "pedal_white_key_push.png", Picture::pedalWhiteKeyPushed, 44, 620, false },
};

class EachPicture : public ::testing::TestWithParam<size_t> {};

TEST_P(EachPicture, decodesToItsSizeAndAlphaKindInTableOrder)
{
    const auto index = GetParam();
    const auto& c = pictureTable[index];
    EXPECT_STREQ(BinaryData::namedResourceList[index], c.resource);
    EXPECT_STREQ(BinaryData::originalFilenames[index], c.file);
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(c.resource), c.file);

    // Starting at -1 shows that any sensible size came from the lookup. A null result must stop
    // the test before the loader reads from it.
    int size = -1;
    const char* bytes = BinaryData::getNamedResource(c.resource, size);
    ASSERT_NE(bytes, nullptr);
    const auto decoded = juce::ImageFileFormat::loadFrom(bytes, static_cast<size_t>(size));
    ASSERT_TRUE(decoded.isValid());
    EXPECT_EQ(decoded.getWidth(), c.width);
    EXPECT_EQ(decoded.getHeight(), c.height);
    EXPECT_EQ(decoded.hasAlphaChannel(), c.hasAlpha);

    // The widgets' decoding: shared through the image cache, and the same
    // pixels, premultiplied alike, as JUCE's own loader gives.
    const auto first = BuiltInImages::get(c.picture);
    EXPECT_EQ(first.getBounds(), decoded.getBounds());
    EXPECT_EQ(first.getFormat(), decoded.getFormat());
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // the pixels look alike, so a second decode would fail here.
    EXPECT_TRUE(first == BuiltInImages::get(c.picture));
    const juce::Image::BitmapData ours(first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData juces(decoded, juce::Image::BitmapData::readOnly);
    // The strides must agree before rows are compared, as one byte count serves both images. At 4
    // bytes a pixel the knob's row is 176 * 4 = 704 bytes, which leaves out any padding at the
    // line's end.
    ASSERT_EQ(ours.pixelStride, juces.pixelStride);
    // Counting rows gives one failure with a total instead of one for each row.
    int differingRows = 0;
    for (int y = 0; y < c.height; ++y)
        differingRows += std::memcmp(ours.getLinePointer(y), juces.getLinePointer(y),
                                     static_cast<size_t>(c.width * ours.pixelStride)) != 0;
    EXPECT_EQ(differingRows, 0);
}

// Range excludes its end, so nine entries give indices 0 to 8. Tests are named after the resource
// because googletest allows no dot, which the file names have.
INSTANTIATE_TEST_SUITE_P(BuiltInImages, EachPicture, ::testing::Range<size_t>(0, std::size(pictureTable)),
                         [](const auto& info) { return std::string(pictureTable[info.param].resource); });

TEST(BuiltInImages, lookupByNameComparesTheWholeName)
{
    int size = -1;
    // Both sides are char pointers, so this compares addresses, not text.
    EXPECT_EQ(BinaryData::getNamedResource("knob_png", size), BinaryData::knob_png);
    EXPECT_EQ(size, BinaryData::knob_pngSize);
    // The cast gives all three entries one type; a bare nullptr would stop the list's type from
    // being deduced.
    for (const char* wrong : { "knob.png", "", static_cast<const char*>(nullptr) }) {
        // Reset on each pass, so the 0 expected below must have been written by this lookup.
        size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(wrong, size), nullptr);
        EXPECT_EQ(size, 0);
    }
}

TEST(BuiltInImages, unavailableWhileScoped)
{
    {
        // The inner braces end this object's life before the last check, which shows that the
        // pictures come back.
        BuiltInImages::ScopedUnavailable none;
        EXPECT_FALSE(BuiltInImages::get(Picture::knob).isValid());
    }
    EXPECT_TRUE(BuiltInImages::get(Picture::knob).isValid());
}

// Takes column before row, while the cabinet's table lists row first. JUCE returns a transparent
// colour outside an image, so an expected 0 alone does not prove that a picture loaded.
int alphaAt(const juce::Image& image, int column, int row)
{
    return image.getPixelAt(column, row).getAlpha();
}

// The cabinet hides what lies behind its lid, cheeks and rails and shows the
// drawbars and keyboards through its window.
TEST(ConsolePicture, transparentInsideItsWindowOpaqueOnTheCabinet)
{
    const auto console = BuiltInImages::get(Picture::console);
    struct Point {
        const char* where;
        int row, column, alpha;
    };
    // Neighbouring points pin three edges to the pixel: row 295 is opaque and 296 clear, column
    // 129 opaque and 130 clear, column 1772 clear and 1773 opaque.
    const Point points[] = {
        { "window centre", 500, 950, 0 },
        { "window below the slot line", 296, 950, 0 },
        { "window left edge", 500, 130, 0 },
        { "window right edge", 500, 1772, 0 },
        { "window bottom", 898, 950, 0 },
        { "strip under the bottom rail", 930, 950, 0 },
        { "strip, last row", 973, 10, 0 },
        { "lid under the knobs", 100, 950, 255 },
        { "name plate", 110, 350, 255 },
        { "drawbar rail, just above the slot line", 295, 950, 255 },
        { "left cheek", 500, 50, 255 },
        { "left cheek's inner edge", 500, 129, 255 },
        { "right cheek", 500, 1800, 255 },
        { "right cheek's inner edge", 500, 1773, 255 },
        { "left margin", 500, 10, 255 },
        { "right margin", 500, 1880, 255 },
        { "bottom rail", 915, 950, 255 },
    };
    for (const auto& p : points) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(alphaAt(console, p.column, p.row), p.alpha);
    }
    EXPECT_EQ(console.getPixelAt(10, 500), juce::Colour(31, 31, 33));
    EXPECT_EQ(console.getPixelAt(1880, 100), juce::Colour(31, 31, 33));
}

// At value v the drawbar's slot uncovers picture rows from 48 + 48.75 v: the
// digit 8 - v shows first, and only the handle at value 8.
class DrawbarPicture : public ::testing::TestWithParam<Picture> {};

TEST_P(DrawbarPicture, shaftCarriesTheScaleAndTheHandleFillsTheLowestRows)
{
    const auto drawbar = BuiltInImages::get(GetParam());
    const int shaftCentre = 80;
    // Returns the maximum over the middle 80 columns, endRow excluded. One light pixel therefore
    // satisfies a lower bound, while an upper bound holds for every pixel.
    auto brightestInRows = [&](int firstRow, int endRow) {
        float brightest = 0.0f;
        for (int row = firstRow; row < endRow; ++row)
            for (int column = 40; column < 120; ++column)
                brightest = std::max(brightest, drawbar.getPixelAt(column, row).getBrightness());
        return brightest;
    };

    for (int row = 0; row < 440; row += 10) {
        SCOPED_TRACE(row);
        EXPECT_EQ(alphaAt(drawbar, 5, row), 0) << "transparent beside the shaft";
        EXPECT_EQ(alphaAt(drawbar, shaftCentre, row), 255) << "the shaft";
    }
    EXPECT_LT(brightestInRows(0, 46), 0.5f) << "plain shaft above the scale";
    for (int digit = 8; digit >= 1; --digit) {
        SCOPED_TRACE(digit);
        // Digit 8 starts at row 48, digit 7 at 96 (96.75 cut down) and digit 1 at 389. Searching
        // only rows 8 to 39 of each band keeps neighbouring digits out.
        const int bandTop = static_cast<int>(48.0 + 48.75 * (8 - digit));
        EXPECT_GT(brightestInRows(bandTop + 8, bandTop + 40), 0.8f) << "a light digit in its band";
    }
    for (int row = 445; row < 595; row += 10) {
        SCOPED_TRACE(row);
        EXPECT_EQ(alphaAt(drawbar, 40, row), 255) << "the handle";
        EXPECT_EQ(alphaAt(drawbar, 140, row), 255) << "the handle is full width";
    }
}

// The prefix makes the suite BuiltInImages/DrawbarPicture, apart from the plain DrawbarPicture
// test below; googletest rejects different fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(BuiltInImages, DrawbarPicture,
                         ::testing::Values(Picture::drawbarBlack, Picture::drawbarBrown, Picture::drawbarWhite));

TEST(DrawbarPicture, handlesDifferInColourOnly)
{
    // Row 500 lies on the handle, row 200 further down on the shaft.
    const auto black = BuiltInImages::get(Picture::drawbarBlack).getPixelAt(80, 500);
    const auto brown = BuiltInImages::get(Picture::drawbarBrown).getPixelAt(80, 500);
    const auto white = BuiltInImages::get(Picture::drawbarWhite).getPixelAt(80, 500);
    EXPECT_LT(black.getBrightness(), 0.25f);
    EXPECT_GT(white.getBrightness(), 0.8f);
    EXPECT_GT(brown.getRed(), brown.getGreen());
    EXPECT_GT(brown.getGreen(), brown.getBlue());
    EXPECT_EQ(BuiltInImages::get(Picture::drawbarBlack).getPixelAt(80, 200),
              BuiltInImages::get(Picture::drawbarWhite).getPixelAt(80, 200))
        << "the same shaft";
}

TEST(KnobPicture, roundWithItsPointerAtTwelve)
{
    const auto knob = BuiltInImages::get(Picture::knob);
    // The picture is 176 by 162, so 175 and 161 are the last column and row. Point (12, 12) is
    // about 103 pixels from the centre, beyond the 88 of half the width.
    for (const auto corner : { juce::Point<int>(0, 0), { 175, 0 }, { 0, 161 }, { 175, 161 }, { 12, 12 } }) {
        SCOPED_TRACE(corner.toString());
        EXPECT_EQ(alphaAt(knob, corner.x, corner.y), 0) << "no square shows when it turns";
    }
    EXPECT_EQ(alphaAt(knob, 88, 81), 255);
    // Rows grow downwards, so 81 - 50 = 31 is above the centre. The dark points below and to the
    // left rule out a light ring.
    EXPECT_GT(knob.getPixelAt(88, 81 - 50).getBrightness(), 0.8f) << "pointer above the centre";
    EXPECT_LT(knob.getPixelAt(88, 81 + 50).getBrightness(), 0.4f) << "dark below it";
    EXPECT_LT(knob.getPixelAt(88 - 50, 81).getBrightness(), 0.4f);
}

}  // namespace
