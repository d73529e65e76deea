// Draws the console's built-in pictures into a folder as PNG files:
//   draw_pictures <output folder>
// (scripts/draw-pictures runs it into Source/res/png). Fixed geometry, no
// randomness: the same build draws the same pixels. The sizes and the rows
// that matter follow the widgets' drawing rules:
// - console.png 1891 x 974, drawn at 60 % from console (32, 30): the lid's
//   lower edge (row 296) is the drawbar slot line; the window (rows 296 to
//   908, columns 130 to 1773) is transparent, so is everything below row 926.
// - drawbar_*.png 160 x 600, drawn 100 px high and raised 8.125 px a step: at
//   value v the slot uncovers rows from 48 + 48.75 v, so the scale digits
//   8..1 sit in bands of 48.75 rows from row 48, and the handle fills the
//   rows from 440 that alone show when the drawbar is pushed in.
// - knob.png 176 x 162, turned about its centre, pointer up at rotation 0,
//   transparent outside the round knob.
// - pedal_*_key*.png: keys seen from above, without alpha.
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>

namespace {

using juce::Colour;
using juce::Rectangle;

// A smooth, repeatable value in -1..1 for integer lattice points.
float lattice(int x, int y, int seed)
{
    juce::uint32 h = static_cast<juce::uint32>(x) * 374761393u + static_cast<juce::uint32>(y) * 668265263u +
                     static_cast<juce::uint32>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

// Value noise: the lattice interpolated smoothly between points `scale` apart.
float smoothNoise(float x, float y, float scale, int seed)
{
    const float fx = x / scale, fy = y / scale;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

struct WoodTone {
    Colour light, dark;
};
const WoodTone walnut { Colour(150, 88, 46), Colour(74, 38, 18) };
const WoodTone maple { Colour(236, 214, 170), Colour(196, 160, 110) };

// Wood with its grain along x (or along y when alongY): growth rings bent by
// slow noise, fine fibres, and a few broad colour drifts.
juce::Image drawWood(int width, int height, const WoodTone& tone, bool alongY, int seed,
                     juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image wood(format, width, height, false);
    juce::Image::BitmapData pixels(wood, juce::Image::BitmapData::writeOnly);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const float u = static_cast<float>(alongY ? py : px);  // along the grain
            const float v = static_cast<float>(alongY ? px : py);  // across it
            const float bend = 16.0f * smoothNoise(u, v, 380.0f, seed) + 4.0f * smoothNoise(u, v, 70.0f, seed + 1);
            // Rings of uneven width, each ending in a darker band of late wood.
            const float ring = (v + bend) / 13.0f + 1.5f * smoothNoise(u, v, 240.0f, seed + 2);
            const float late = std::pow(ring - std::floor(ring), 5.0f);
            const float bands = 0.5f + 0.5f * smoothNoise(u * 0.2f, v + bend, 45.0f, seed + 3);
            const float fibre = smoothNoise(u * 0.04f, v + bend, 2.5f, seed + 4);
            const float darkness = juce::jlimit(0.0f, 1.0f, 0.30f * late + 0.45f * bands + 0.10f * fibre + 0.05f);
            pixels.setPixelColour(px, py, tone.light.interpolatedWith(tone.dark, darkness));
        }
    }
    return wood;
}

void fillVerticalGradient(juce::Graphics& g, Rectangle<float> area, Colour top, Colour bottom)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRect(area);
}

void fillHorizontalGradient(juce::Graphics& g, Rectangle<float> area, Colour left, Colour right)
{
    g.setGradientFill(juce::ColourGradient(left, area.getX(), 0.0f, right, area.getRight(), 0.0f, false));
    g.fillRect(area);
}

const Colour brassLight(236, 206, 128);
const Colour brassMid(190, 150, 70);
const Colour brassDark(120, 86, 32);

void drawScrew(juce::Graphics& g, float cx, float cy, float r)
{
    const auto head = Rectangle<float>(cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setGradientFill(juce::ColourGradient(brassLight, cx - r * 0.5f, cy - r * 0.6f, brassDark, cx + r, cy + r, true));
    g.fillEllipse(head);
    g.setColour(brassDark.darker(0.6f));
    g.drawEllipse(head, 1.0f);
    g.drawLine(cx - r * 0.7f, cy - r * 0.25f, cx + r * 0.7f, cy + r * 0.25f, 2.0f);
}

// ---------------------------------------------------------------------------
// console.png

constexpr int consoleWidth = 1891, consoleHeight = 974;
constexpr int cabinetLeft = 36, cabinetRight = 1867;  // margins outside
constexpr int windowLeft = 130, windowRight = 1773;
constexpr int windowTop = 296, windowBottom = 908;    // lid edge .. bottom rail
constexpr int railBottom = 926;                       // transparent below
constexpr float windowCorner = 14.0f;
const Colour marginGrey(31, 31, 33);

juce::Path windowPath()
{
    juce::Path p;
    p.addRoundedRectangle(static_cast<float>(windowLeft), static_cast<float>(windowTop),
                          static_cast<float>(windowRight - windowLeft), static_cast<float>(windowBottom - windowTop),
                          windowCorner);
    return p;
}

void drawNamePlate(juce::Graphics& g)
{
    const Rectangle<float> plate(150.0f, 62.0f, 400.0f, 96.0f);
    // Shadow, then the black lacquer plate with a gold inlay line.
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRoundedRectangle(plate.translated(3.0f, 4.0f), 10.0f);
    g.setGradientFill(juce::ColourGradient(Colour(40, 36, 34), 0.0f, plate.getY(), Colour(12, 10, 10), 0.0f,
                                           plate.getBottom(), false));
    g.fillRoundedRectangle(plate, 10.0f);
    g.setColour(brassMid);
    g.drawRoundedRectangle(plate.reduced(1.0f), 10.0f, 2.0f);
    g.setColour(brassLight.withAlpha(0.85f));
    g.drawRoundedRectangle(plate.reduced(9.0f), 6.0f, 1.5f);

    const juce::Font font("DejaVu Serif", 58.0f, juce::Font::bold | juce::Font::italic);
    g.setFont(font);
    const auto textArea = plate.reduced(40.0f, 12.0f).translated(0.0f, -1.0f);
    g.setColour(Colour(90, 64, 20));
    g.drawText("Corvanthe", textArea.translated(0.0f, 2.0f), juce::Justification::centred, false);
    g.setGradientFill(juce::ColourGradient(brassLight.brighter(0.2f), 0.0f, textArea.getY() + 10.0f, brassMid, 0.0f,
                                           textArea.getBottom() - 8.0f, false));
    g.drawText("Corvanthe", textArea, juce::Justification::centred, false);

    drawScrew(g, plate.getX() + 22.0f, plate.getCentreY(), 7.0f);
    drawScrew(g, plate.getRight() - 22.0f, plate.getCentreY(), 7.0f);
}

void drawPilotLamp(juce::Graphics& g, float cx, float cy)
{
    const float bezel = 22.0f, jewel = 14.0f;
    g.setGradientFill(
        juce::ColourGradient(brassLight, cx - 10.0f, cy - 12.0f, brassDark, cx + 14.0f, cy + 16.0f, true));
    g.fillEllipse(cx - bezel, cy - bezel, 2.0f * bezel, 2.0f * bezel);
    g.setGradientFill(juce::ColourGradient(Colour(255, 120, 90), cx - 4.0f, cy - 5.0f, Colour(110, 8, 6), cx + jewel,
                                           cy + jewel, true));
    g.fillEllipse(cx - jewel, cy - jewel, 2.0f * jewel, 2.0f * jewel);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillEllipse(cx - 8.0f, cy - 9.0f, 6.0f, 4.0f);
}

juce::Image drawConsole()
{
    juce::Image picture(juce::Image::ARGB, consoleWidth, consoleHeight, true);
    juce::Graphics g(picture);
    const float left = static_cast<float>(cabinetLeft), right = static_cast<float>(cabinetRight);
    const float width = right - left;

    g.setColour(marginGrey);
    g.fillRect(0, 0, cabinetLeft, railBottom);
    g.fillRect(cabinetRight, 0, consoleWidth - cabinetRight, railBottom);

    // Everything of the cabinet lies in its outline less the window.
    juce::Path cabinet;
    cabinet.addRectangle(left, 0.0f, width, static_cast<float>(railBottom));
    cabinet.addPath(windowPath());
    cabinet.setUsingNonZeroWinding(false);
    g.reduceClipRegion(cabinet);

    // Cheeks: grain running down.
    const auto cheekWood = drawWood(consoleWidth, consoleHeight, walnut, true, 11);
    g.drawImageAt(cheekWood, 0, 0);
    for (const auto& cheek : { Rectangle<float>(left, 0.0f, windowLeft - left, railBottom),
                               Rectangle<float>(windowRight, 0.0f, right - windowRight, railBottom) }) {
        // Rounded front edge: light on the outside, shade toward the window.
        const bool isLeft = cheek.getX() < 500.0f;
        fillHorizontalGradient(g, cheek, juce::Colours::white.withAlpha(isLeft ? 0.12f : 0.0f),
                               juce::Colours::black.withAlpha(isLeft ? 0.25f : 0.12f));
        const float inner = isLeft ? cheek.getRight() - 10.0f : cheek.getX();
        fillHorizontalGradient(g, { inner, 0.0f, 10.0f, railBottom },
                               juce::Colours::black.withAlpha(isLeft ? 0.0f : 0.55f),
                               juce::Colours::black.withAlpha(isLeft ? 0.55f : 0.0f));
    }

    // Lid, hinge and drawbar rail: grain running across.
    const auto lidWood = drawWood(consoleWidth, windowTop + 20, walnut, false, 23);
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(juce::Rectangle<int>(cabinetLeft, 0, cabinetRight - cabinetLeft, windowTop + 20));
        juce::Path lidShape;
        lidShape.addRectangle(left, 0.0f, width, static_cast<float>(windowTop));
        lidShape.addRectangle(static_cast<float>(windowLeft), static_cast<float>(windowTop),
                              static_cast<float>(windowRight - windowLeft), windowCorner);
        g.reduceClipRegion(lidShape);
        g.drawImageAt(lidWood, 0, 0);
    }
    // Top moulding: a rounded lip, then a groove.
    fillVerticalGradient(g, { left, 0.0f, width, 8.0f }, Colour(40, 20, 8), juce::Colours::white.withAlpha(0.22f));
    fillVerticalGradient(g, { left, 8.0f, width, 22.0f }, juce::Colours::white.withAlpha(0.22f),
                         juce::Colours::black.withAlpha(0.15f));
    g.setColour(juce::Colours::black.withAlpha(0.55f));
    g.fillRect(left, 30.0f, width, 3.0f);
    g.setColour(juce::Colours::white.withAlpha(0.10f));
    g.fillRect(left, 33.0f, width, 2.0f);
    // The lid darkens toward its ends and toward the hinge.
    fillHorizontalGradient(g, { left, 35.0f, 260.0f, 205.0f }, juce::Colours::black.withAlpha(0.25f),
                           juce::Colours::transparentBlack);
    fillHorizontalGradient(g, { right - 260.0f, 35.0f, 260.0f, 205.0f }, juce::Colours::transparentBlack,
                           juce::Colours::black.withAlpha(0.25f));
    fillVerticalGradient(g, { left, 170.0f, width, 70.0f }, juce::Colours::transparentBlack,
                         juce::Colours::black.withAlpha(0.22f));

    drawNamePlate(g);
    drawPilotLamp(g, 1742.0f, 110.0f);

    // Brass piano hinge across the lid's front, its knuckles every 64 px.
    const Rectangle<float> hinge(left, 240.0f, width, 16.0f);
    fillVerticalGradient(g, hinge, brassLight, brassDark);
    g.setColour(brassDark.darker(0.5f));
    for (float x = left + 32.0f; x < right; x += 64.0f)
        g.fillRect(x, hinge.getY(), 2.0f, hinge.getHeight());
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRect(left, hinge.getBottom(), width, 2.0f);

    // Drawbar rail: a rounded wooden bar whose lower edge is the slot.
    const Rectangle<float> rail(left, 258.0f, width, static_cast<float>(windowTop) - 258.0f);
    fillVerticalGradient(g, rail.withHeight(12.0f), juce::Colours::white.withAlpha(0.20f),
                         juce::Colours::transparentWhite);
    fillVerticalGradient(g, rail.withTrimmedTop(14.0f), juce::Colours::transparentBlack,
                         juce::Colours::black.withAlpha(0.45f));
    g.setColour(Colour(16, 8, 4));
    g.fillRect(left, static_cast<float>(windowTop) - 6.0f, width, 6.0f);
    // Where the cheeks meet the lid and the rail: a shadow line.
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(static_cast<float>(windowLeft) - 2.0f, static_cast<float>(windowTop), 2.0f,
               static_cast<float>(windowBottom - windowTop));
    g.fillRect(static_cast<float>(windowRight), static_cast<float>(windowTop), 2.0f,
               static_cast<float>(windowBottom - windowTop));

    // Bottom rail under the lower manual, its grain across.
    const Rectangle<float> bottomRail(left, static_cast<float>(windowBottom), width,
                                      static_cast<float>(railBottom - windowBottom));
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(bottomRail.getSmallestIntegerContainer());
        g.drawImageAt(lidWood, 0, windowBottom - 100);
    }
    fillVerticalGradient(g, bottomRail.withHeight(5.0f), juce::Colours::black.withAlpha(0.5f),
                         juce::Colours::white.withAlpha(0.18f));
    fillVerticalGradient(g, bottomRail.withTrimmedTop(5.0f), juce::Colours::transparentBlack,
                         juce::Colours::black.withAlpha(0.45f));
    return picture;
}

// ---------------------------------------------------------------------------
// drawbar_*.png

constexpr int drawbarWidth = 160, drawbarHeight = 600;
constexpr float scaleTop = 48.0f, scaleBand = 48.75f;
constexpr float handleTop = 440.0f;
constexpr float shaftLeft = 30.0f, shaftWidth = 100.0f;

struct HandleTone {
    Colour light, mid, dark;
};

juce::Image drawDrawbar(const HandleTone& tone)
{
    juce::Image picture(juce::Image::ARGB, drawbarWidth, drawbarHeight, true);
    juce::Graphics g(picture);

    // The shaft, shaded as a round bar.
    const Rectangle<float> shaft(shaftLeft, 0.0f, shaftWidth, handleTop + 12.0f);
    juce::ColourGradient round(Colour(18, 18, 20), shaft.getX(), 0.0f, Colour(14, 14, 16), shaft.getRight(), 0.0f,
                               false);
    round.addColour(0.3, Colour(70, 70, 76));
    round.addColour(0.5, Colour(44, 44, 48));
    g.setGradientFill(round);
    g.fillRect(shaft);

    // The scale: 8 just below the slot when pulled fully out, 1 nearest the handle.
    g.setFont(juce::Font("DejaVu Sans", 50.0f, juce::Font::bold));
    for (int band = 0; band < 8; ++band) {
        const float top = scaleTop + scaleBand * static_cast<float>(band);
        g.setColour(Colour(120, 120, 126));
        g.fillRect(shaft.getX() + 6.0f, top, shaft.getWidth() - 12.0f, 2.0f);
        g.setColour(Colour(240, 236, 220));
        g.drawText(juce::String(8 - band),
                   Rectangle<float>(shaft.getX(), top + 2.0f, shaft.getWidth(), scaleBand - 2.0f),
                   juce::Justification::centred, false);
    }

    // The handle: a rounded, glossy block across the whole width.
    const Rectangle<float> handle(0.0f, handleTop, static_cast<float>(drawbarWidth), drawbarHeight - handleTop);
    juce::ColourGradient body(tone.light, 0.0f, handle.getY(), tone.dark, 0.0f, handle.getBottom(), false);
    body.addColour(0.35, tone.mid);
    g.setGradientFill(body);
    g.fillRoundedRectangle(handle, 26.0f);
    juce::ColourGradient sides(juce::Colours::black.withAlpha(0.35f), handle.getX(), 0.0f,
                               juce::Colours::black.withAlpha(0.35f), handle.getRight(), 0.0f, false);
    sides.addColour(0.25, juce::Colours::transparentBlack);
    sides.addColour(0.75, juce::Colours::transparentBlack);
    g.setGradientFill(sides);
    g.fillRoundedRectangle(handle, 26.0f);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillRoundedRectangle(handle.getX() + 22.0f, handle.getY() + 14.0f, handle.getWidth() - 44.0f, 18.0f, 9.0f);
    g.setColour(tone.dark.darker(0.6f));
    g.drawRoundedRectangle(handle.reduced(1.0f), 26.0f, 2.0f);
    return picture;
}

// ---------------------------------------------------------------------------
// knob.png

juce::Image drawKnob()
{
    constexpr int width = 176, height = 162;
    juce::Image picture(juce::Image::ARGB, width, height, true);
    juce::Graphics g(picture);
    const float cx = width * 0.5f, cy = height * 0.5f;

    // Everything is round about the centre, so the picture turns cleanly.
    auto disc = [cx, cy](float r) { return Rectangle<float>(cx - r, cy - r, 2.0f * r, 2.0f * r); };
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.55f), cx, cy,
                                           juce::Colours::transparentBlack, cx + 80.0f, cy, true));
    g.fillEllipse(disc(80.0f));

    // Ribbed skirt.
    g.setColour(Colour(22, 22, 24));
    g.fillEllipse(disc(72.0f));
    constexpr int numRibs = 36;
    for (int i = 0; i < numRibs; ++i) {
        juce::Path rib;
        rib.addRectangle(-2.5f, -72.0f, 5.0f, 14.0f);
        g.setColour(i % 2 == 0 ? Colour(58, 58, 62) : Colour(36, 36, 40));
        g.fillPath(rib, juce::AffineTransform::rotation(juce::MathConstants<float>::twoPi * static_cast<float>(i) /
                                                        numRibs)
                            .translated(cx, cy));
    }
    // Cap: a dark dome with a soft concentric sheen.
    juce::ColourGradient dome(Colour(74, 74, 80), cx, cy, Colour(20, 20, 22), cx + 56.0f, cy, true);
    dome.addColour(0.7, Colour(40, 40, 44));
    g.setGradientFill(dome);
    g.fillEllipse(disc(56.0f));
    g.setColour(juce::Colours::black);
    g.drawEllipse(disc(56.0f), 2.0f);
    g.setColour(Colour(90, 90, 96));
    g.drawEllipse(disc(52.0f), 1.0f);

    // Pointer: a cream line from near the centre to the rim, at twelve o'clock.
    g.setColour(Colour(246, 240, 222));
    g.fillRoundedRectangle(cx - 4.0f, cy - 70.0f, 8.0f, 48.0f, 4.0f);
    return picture;
}

// ---------------------------------------------------------------------------
// pedal_*_key*.png (no alpha)

juce::Image drawPedalKey(bool isBlack, bool isPushed)
{
    const int width = 44, height = isBlack ? 427 : 620;
    juce::Image picture(juce::Image::RGB, width, height, true);
    juce::Graphics g(picture);
    const Rectangle<float> all(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));

    g.fillAll(Colour(24, 20, 18));
    if (isBlack) {
        g.setGradientFill(juce::ColourGradient(Colour(58, 52, 48), 0.0f, 0.0f, Colour(20, 18, 16), 0.0f,
                                               all.getBottom(), false));
        g.fillRoundedRectangle(all.reduced(3.0f), 6.0f);
    } else {
        g.drawImageAt(drawWood(width, height, maple, true, 31, juce::Image::RGB), 0, 0);
    }
    // Rounded top faces: light along the left edge, shade along the right.
    fillHorizontalGradient(g, all.reduced(3.0f), juce::Colours::white.withAlpha(isBlack ? 0.18f : 0.30f),
                           juce::Colours::black.withAlpha(0.30f));
    // The toe end, where the foot presses.
    fillVerticalGradient(g, all.withTop(all.getBottom() - 40.0f), juce::Colours::transparentBlack,
                         juce::Colours::black.withAlpha(0.35f));
    if (isPushed) {
        // Pressed down: darker, the light coming from farther back.
        g.setColour(juce::Colours::black.withAlpha(0.30f));
        g.fillRect(all);
        fillVerticalGradient(g, all.withHeight(60.0f), juce::Colours::black.withAlpha(0.45f),
                             juce::Colours::transparentBlack);
    }
    g.setColour(Colour(10, 8, 8));
    g.drawRect(all, 2.0f);
    return picture;
}

bool save(const juce::Image& picture, const juce::File& folder, const char* name)
{
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(picture, out)) {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf("%s %d x %d\n", name, picture.getWidth(), picture.getHeight());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory()) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const HandleTone black { Colour(80, 80, 84), Colour(30, 30, 32), Colour(6, 6, 8) };
    const HandleTone brown { Colour(196, 110, 56), Colour(139, 69, 19), Colour(70, 32, 8) };
    const HandleTone white { Colour(255, 255, 250), Colour(238, 234, 222), Colour(178, 172, 158) };
    const bool ok = save(drawConsole(), folder, "console.png") && save(drawKnob(), folder, "knob.png") &&
                    save(drawDrawbar(black), folder, "drawbar_black.png") &&
                    save(drawDrawbar(brown), folder, "drawbar_brown.png") &&
                    save(drawDrawbar(white), folder, "drawbar_white.png") &&
                    save(drawPedalKey(true, false), folder, "pedal_black_key.png") &&
                    save(drawPedalKey(true, true), folder, "pedal_black_key_push.png") &&
                    save(drawPedalKey(false, false), folder, "pedal_white_key.png") &&
                    save(drawPedalKey(false, true), folder, "pedal_white_key_push.png");
    return ok ? 0 : 1;
}
