/*
 * Fetches the cabinet picture at construction and paints it where getPictureBounds puts it, worked
 * out from the component's current width at each call.
 */
#include "ConsoleImageComponent.h"

#include "BuiltInImages.h"

ConsoleImageComponent::ConsoleImageComponent() : picture(BuiltInImages::get(BuiltInImages::Picture::console))
{
    setInterceptsMouseClicks(false, false);
}

ConsoleImageComponent::~ConsoleImageComponent() = default;

juce::Rectangle<int> ConsoleImageComponent::getPictureBounds() const
{
    if (!picture.isValid())
        return {};
    // A picture 1000 wide becomes 600 wide; in a component 1200 wide it starts at x = 300.
    const float w = static_cast<float>(picture.getWidth()) * pictureScale;
    const float h = static_cast<float>(picture.getHeight()) * pictureScale;
    return { static_cast<int>((static_cast<float>(getWidth()) - w) * 0.5f), pictureTop, static_cast<int>(w),
             static_cast<int>(h) };
}

void ConsoleImageComponent::paint(juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage(picture, getPictureBounds().toFloat());
}
