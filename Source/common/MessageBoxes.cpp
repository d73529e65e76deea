#include "MessageBoxes.h"

#include "Windows.h"

#include <cmath>
#include <deque>
#include <utility>

namespace MessageBoxes {

namespace {

struct Line {
    std::deque<std::function<void(Closed)>> waiting;
    bool busy = false;  // a box or window of the line shows
    bool held = false;
    // Bumped when the line is dropped, so a box of the old line closing late
    // does not start the new one.
    int generation = 0;
};

Line& line()
{
    static Line current;
    return current;
}

void showNext()
{
    auto& l = line();
    if (l.busy || l.held || l.waiting.empty())
        return;
    auto open = std::move(l.waiting.front());
    l.waiting.pop_front();
    l.busy = true;
    auto done = std::make_shared<bool>(false);
    open([generation = l.generation, done] {
        if (*done || line().generation != generation)
            return;
        *done = true;
        line().busy = false;
        showNext();
    });
}

void drop()
{
    auto& l = line();
    l.waiting.clear();
    l.busy = false;
    l.held = false;
    ++l.generation;
}

class Alert;

// JUCE's look draws a box's icon as a large watermark reaching under the
// first letters of the title; this one sets it in the margin JUCE keeps left
// of the text, and draws the frame and the text as JUCE does. As the
// application's default look it also draws the boxes JUCE raises itself.
class BoxLook : public juce::LookAndFeel_V4 {
public:
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                      juce::TextLayout& textLayout) override;

    // JUCE's own boxes (a chooser's question before it replaces a file, say),
    // with JUCE's buttons and keys, made as the line's boxes are.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;

    // The popups JUCE opens itself, a combo box's list or a menu bar's menu,
    // are made with the default look: here the window model hears of them.
    void preparePopupMenuWindow(juce::Component& popup) override
    {
        juce::LookAndFeel_V4::preparePopupMenuWindow(popup);
        Windows::popupOpening(popup);
    }
};

// JUCE balances the lengths of a message's last two lines, and to do so
// breaks a phrase that would fit on its line ("... importe dans Bank" over
// "A."). Here the text is laid out again once the buttons and fields are in:
// broken at the message's own line ends, and inside a line only where it is
// wider than a box can be; the box is sized to that text.
class Alert : public juce::AlertWindow {
public:
    Alert(const Box& box, juce::Component* over)
        : juce::AlertWindow(box.title, box.message, box.icon, over), message(box.message), over(over)
    {
        setLookAndFeel(&look.get());
    }
    ~Alert() override { setLookAndFeel(nullptr); }

    void addField(const Field& field)
    {
        if (field.choices.isEmpty()) {
            addTextEditor(field.name, field.text, field.label);
            // Typing replaces the text offered.
            getTextEditor(field.name)->setSelectAllWhenFocused(true);
            fields.push_back({ getTextEditor(field.name), field.label.isNotEmpty() });
        } else {
            addComboBox(field.name, field.choices, field.label);
            getComboBoxComponent(field.name)->setText(field.text, juce::dontSendNotification);
            fields.push_back({ getComboBoxComponent(field.name), field.label.isNotEmpty() });
        }
    }

    // JUCE's own layout with this text in place of JUCE's: the same margins,
    // title band, field rows and button row.
    void layOutByPhrase()
    {
        constexpr int iconWidth = 80, edgeGap = 10, titleHeight = 24, labelHeight = 18, fieldHeight = 22;
        auto& lf = getLookAndFeel();
        const auto titleFont = lf.getAlertWindowTitleFont();
        const auto messageFont = lf.getAlertWindowMessageFont();
        const int iconSpace = getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : iconWidth;
        const int widest = static_cast<int>(static_cast<float>(getParentWidth()) * 0.7f);

        juce::AttributedString attributed;
        attributed.append(getName(), titleFont);
        float lineWidth = titleFont.getStringWidthFloat(getName());
        if (message.isNotEmpty()) {
            attributed.append("\n\n" + message, messageFont);
            for (const auto& line : juce::StringArray::fromLines(message))
                lineWidth = juce::jmax(lineWidth, messageFont.getStringWidthFloat(line));
        }
        attributed.setColour(findColour(textColourId));
        attributed.setJustification(iconSpace == 0 ? juce::Justification::centredTop : juce::Justification::topLeft);
        // Some slack: the layout measures glyph by glyph and can come out a
        // little wider than the string's width, which would push the last
        // word of a line that just fits onto a line of its own.
        const float room = static_cast<float>(widest - iconSpace - edgeGap * 4);
        text.createLayout(attributed, juce::jmin(room, std::ceil(lineWidth * 1.02f) + 8.0f));

        std::vector<juce::Button*> buttons;
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child))
                buttons.push_back(button);
        int buttonsWidth = 40;
        for (auto* b : buttons)
            buttonsWidth += 16 + b->getWidth();

        const int textWidth = static_cast<int>(std::ceil(text.getWidth())) + iconSpace + edgeGap * 4;
        const int w = juce::jmin(widest, juce::jmax(350, textWidth, buttonsWidth));
        const int textBottom = 16 + titleHeight + static_cast<int>(std::ceil(text.getHeight()));
        int h = textBottom + static_cast<int>(fields.size()) * 50;
        if (!buttons.empty())
            h += 20 + buttons.front()->getHeight();
        h = juce::jmin(getParentHeight() - 50, h);
        if (isVisible())
            setBounds(getBounds().withSizeKeepingCentre(w, h));
        else
            centreAroundComponent(over, w, h);

        constexpr int spacer = 16;
        int totalWidth = -spacer;
        for (auto* b : buttons)
            totalWidth += b->getWidth() + spacer;
        int x = (w - totalWidth) / 2;
        for (auto* b : buttons) {
            b->setTopLeftPosition(x, proportionOfHeight(0.95f) - b->getHeight());
            x += b->getWidth() + spacer;
        }
        int y = textBottom;
        for (const auto& [field, labelled] : fields) {
            if (labelled)
                y += labelHeight;
            field->setBounds(proportionOfWidth(0.1f), y, proportionOfWidth(0.8f), fieldHeight);
            y += fieldHeight + 10;
        }
        laidOut = true;
    }

    // Null until laid out by phrase.
    const juce::TextLayout* getPhraseLayout() const { return laidOut ? &text : nullptr; }

private:
    const juce::String message;
    juce::Component* const over;
    struct FieldRow {
        juce::Component* field;
        bool labelled;
    };
    std::vector<FieldRow> fields;
    juce::TextLayout text;
    bool laidOut = false;
    juce::SharedResourcePointer<BoxLook> look;  // while a box lives
};

void BoxLook::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                           juce::TextLayout& textLayout)
{
    constexpr float corner = 4.0f;
    constexpr int margin = 80;  // JUCE's room for the icon
    constexpr int textTop = 30;
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle(alert.getLocalBounds().toFloat(), corner, 2.0f);
    const auto bounds = alert.getLocalBounds().reduced(1);
    g.setColour(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle(bounds.toFloat(), corner);

    const auto type = alert.getAlertType();
    const int textLeft = bounds.getX() + (type == juce::MessageBoxIconType::NoIcon ? 0 : margin);
    if (type != juce::MessageBoxIconType::NoIcon) {
        const juce::Rectangle<float> area(static_cast<float>(bounds.getX() + 22), textTop, 40.0f, 40.0f);
        juce::Path icon;
        juce::Rectangle<float> glyphArea = area;
        if (type == juce::MessageBoxIconType::WarningIcon) {
            icon.addTriangle(area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                             area.getBottom());
            icon = icon.createPathWithRoundedCorners(3.0f);
            glyphArea = area.withTrimmedTop(area.getHeight() * 0.3f);
            g.setColour(juce::Colour(0xffff2a00).withAlpha(0.85f));
        } else {
            icon.addEllipse(area);
            g.setColour(juce::Colour(0xff00b0b9).withAlpha(0.85f));
        }
        // The sign is cut out of the shape.
        const char sign = type == juce::MessageBoxIconType::WarningIcon ? '!'
                          : type == juce::MessageBoxIconType::InfoIcon  ? 'i'
                                                                        : '?';
        juce::GlyphArrangement glyph;
        glyph.addFittedText({ glyphArea.getHeight() * 0.8f, juce::Font::bold }, juce::String::charToString(sign),
                            glyphArea.getX(), glyphArea.getY(), glyphArea.getWidth(), glyphArea.getHeight(),
                            juce::Justification::centred, 1);
        glyph.createPath(icon);
        icon.setUsingNonZeroWinding(false);
        g.fillPath(icon);
    }

    const auto* own = dynamic_cast<const Alert*>(&alert);
    const auto* phrases = own != nullptr ? own->getPhraseLayout() : nullptr;
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    (phrases != nullptr ? *phrases : textLayout)
        .draw(g, juce::Rectangle<int>(textLeft, textTop, bounds.getWidth(),
                                      bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                     .toFloat());
}

juce::AlertWindow* BoxLook::createAlertWindow(const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent)
{
    auto* window = new Alert({ iconType, title, message, {}, false }, associatedComponent);
    // JUCE's own buttons and keys for its boxes.
    if (numButtons == 1) {
        window->addButton(button1, 0, juce::KeyPress(juce::KeyPress::escapeKey),
                          juce::KeyPress(juce::KeyPress::returnKey));
    } else {
        const auto initial = [](const juce::String& name) {
            return juce::KeyPress(static_cast<int>(juce::CharacterFunctions::toLowerCase(name[0])), 0, 0);
        };
        const auto key1 = initial(button1);
        auto key2 = initial(button2);
        if (key1 == key2)
            key2 = {};
        if (numButtons == 2) {
            window->addButton(button1, 1, juce::KeyPress(juce::KeyPress::returnKey), key1);
            window->addButton(button2, 0, juce::KeyPress(juce::KeyPress::escapeKey), key2);
        } else {
            window->addButton(button1, 1, key1);
            window->addButton(button2, 2, key2);
            window->addButton(button3, 0, juce::KeyPress(juce::KeyPress::escapeKey));
        }
    }
    window->layOutByPhrase();
    return window;
}

// JUCE's alert window with JUCE's numbering: 1, 2, ... for the buttons, 0 for
// the last of several; Return presses the first, Escape the last of several.
Alert* makeAlert(const Box& box)
{
    auto* window = new Alert(box, Windows::getMainWindow());
    const auto buttons = box.buttons.isEmpty() ? juce::StringArray { "OK" } : box.buttons;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool isLast = i == buttons.size() - 1 && buttons.size() > 1;
        window->addButton(buttons[i], isLast ? 0 : i + 1,
                          i == 0 ? juce::KeyPress(juce::KeyPress::returnKey)
                                 : isLast ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress());
    }
    return window;
}

void openAlert(juce::AlertWindow* window, std::function<void(int)> onClose)
{
    // Deleted by the modal manager after the callback has run.
    Windows::open(*window, Windows::Options().modal(std::move(onClose)).deletedAtItsEnd());
}

void presentWithJuce(const Box& box, ResultCallback onResult)
{
    auto* window = makeAlert(box);
    window->layOutByPhrase();
    openAlert(window, [onResult = std::move(onResult)](int result) {
        if (onResult)
            onResult(result);
    });
}

void formWithJuce(const Box& box, const std::vector<Field>& fields, FormCallback onResult)
{
    auto* window = makeAlert(box);
    for (const auto& field : fields)
        window->addField(field);
    window->layOutByPhrase();
    juce::Component::SafePointer<juce::AlertWindow> safeWindow(window);
    openAlert(window, [safeWindow, fields, onResult = std::move(onResult)](int result) {
        juce::StringPairArray texts;
        for (const auto& field : fields) {
            juce::String text;
            if (safeWindow != nullptr)
                text = field.choices.isEmpty() ? safeWindow->getTextEditorContents(field.name)
                                               : safeWindow->getComboBoxComponent(field.name)->getText();
            texts.set(field.name, text);
        }
        if (onResult)
            onResult(result, texts);
    });
}

Presenter& presenter()
{
    static Presenter current;
    return current;
}

FormPresenter& formPresenter()
{
    static FormPresenter current;
    return current;
}

void present(const Box& box, ResultCallback onResult)
{
    if (presenter())
        presenter()(box, std::move(onResult));
    else
        presentWithJuce(box, std::move(onResult));
}

} // namespace

void show(const Box& box, ResultCallback onResult)
{
    if (box.aboutFrontWindow) {
        present(box, std::move(onResult));
        return;
    }
    showWindow([box, onResult = std::move(onResult)](Closed closed) {
        present(box, [onResult, closed](int result) {
            if (onResult)
                onResult(result);
            closed();
        });
    });
}

void showMessage(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                 const juce::String& button)
{
    show({ icon, title, message, { button } });
}

void form(const Box& box, std::vector<Field> fields, FormCallback onResult)
{
    showWindow([box, fields = std::move(fields), onResult = std::move(onResult)](Closed closed) {
        FormCallback answered = [onResult, closed](int result, const juce::StringPairArray& texts) {
            if (onResult)
                onResult(result, texts);
            closed();
        };
        if (formPresenter())
            formPresenter()(box, fields, std::move(answered));
        else
            formWithJuce(box, fields, std::move(answered));
    });
}

void prompt(const Box& box, const juce::String& initialText, PromptCallback onResult)
{
    form(box, { { "text", {}, initialText, {} } },
         [onResult = std::move(onResult)](int result, const juce::StringPairArray& texts) {
             if (onResult)
                 onResult(result, texts["text"]);
         });
}

void showWindow(std::function<void(Closed)> open)
{
    line().waiting.push_back(std::move(open));
    showNext();
}

void holdForMainWindow() { line().held = true; }

void setMainWindow(juce::Component* window)
{
    line().held = false;
    Windows::setMainWindow(window);
    showNext();
}

juce::Component* getMainWindow() { return Windows::getMainWindow(); }

struct DefaultLook::Held {
    juce::SharedResourcePointer<BoxLook> look;
};

DefaultLook::DefaultLook() : held(std::make_unique<Held>())
{
    juce::LookAndFeel::setDefaultLookAndFeel(&held->look.get());
}

DefaultLook::~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

void setPresenter(Presenter p)
{
    presenter() = std::move(p);
    drop();
}

void setFormPresenter(FormPresenter p)
{
    formPresenter() = std::move(p);
    drop();
}

} // namespace MessageBoxes
