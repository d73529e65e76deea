/*
 * Builds a scrolling list of grouped control rows from the console's table and forwards what the
 * rows report. The rows are made once, in the constructor; later updateAllRows only refreshes them
 * from the learn manager. A Learn or Edit request goes from the row through handleMidiLearn or
 * handleEditMenu, which add the display name, to the page's own callback. The layout sizes the
 * content from the row counts, and the viewport scrolls it.
 */
#include "ControlsPage.h"

#include "controls/ConsoleControls.h"

namespace {

constexpr int margin = 20;
constexpr int categoryGap = 10;

} // namespace

ControlsPage::ControlsPage(MidiLearnManager& learnManager) : learnManager(learnManager)
{
    titleLabel.setText("MIDI Controls Configuration", juce::dontSendNotification);
    titleLabel.setFont(juce::Font(24.0f, juce::Font::bold));
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);

    invertAllToggle.setTooltip("Enable this if your MIDI controller sends inverted values (0 = max, 127 = min)");
    // The page only reports the switch and applies nothing itself. setInvertAll sends no
    // notification, so setting the toggle from code does not come back through here.
    invertAllToggle.onClick = [this] {
        if (onInvertAllChanged)
            onInvertAllChanged(invertAllToggle.getToggleState());
    };
    addAndMakeVisible(invertAllToggle);

    addAndMakeVisible(columnHeaders);
    viewport.setScrollBarsShown(true, false);
    // The false keeps the viewport from deleting content, which is a member of the page.
    viewport.setViewedComponent(&content, false);
    addAndMakeVisible(viewport);

    // Must come before setSize, whose call to resized lays out the groups that exist by then.
    createCategories();
    // A size of its own before a window fits itself around it.
    setSize(750, 600);
}

ControlsPage::~ControlsPage() = default;

void ControlsPage::createCategories()
{
    // The groups in the order their first control comes in the table.
    for (const auto& control : ConsoleControls::table()) {
        // A control without a category gets no row, so findRow returns null for it.
        if (control.category.isEmpty())
            continue;
        // Only the last group is compared, so the controls of one category must stand together in
        // the table: the order A, B, A would open a second group titled A.
        if (categories.isEmpty() || categories.getLast()->getTitle() != control.category) {
            categories.add(new ControlCategory(control.category));
            content.addAndMakeVisible(*categories.getLast());
        }
        categories.getLast()->addRow(createRow(control.name, control.id));
    }
}

std::unique_ptr<ControlRow> ControlsPage::createRow(const juce::String& displayName, const juce::String& elementId)
{
    auto row = std::make_unique<ControlRow>(displayName, elementId, learnManager);
    // The page's callbacks are looked up when a row fires, so they can be set after the rows are
    // built.
    row->onLearn = [this](const juce::String& id) { handleMidiLearn(id); };
    row->onEdit = [this](const juce::String& id) { handleEditMenu(id); };
    row->onMappingChanged = [this] {
        if (onMappingsChanged)
            onMappingsChanged();
    };
    return row;
}

ControlRow* ControlsPage::findRow(const juce::String& elementId) const
{
    for (auto* category : categories)
        for (auto* row : category->getRows())
            if (row->getElementId() == elementId)
                return row;
    return nullptr;
}

juce::String ControlsPage::displayNameOf(const juce::String& elementId) const
{
    const auto* row = findRow(elementId);
    // An id without a row is shown as itself.
    return row != nullptr ? row->getDisplayName() : elementId;
}

void ControlsPage::handleMidiLearn(const juce::String& elementId)
{
    if (onLearn)
        onLearn(elementId, displayNameOf(elementId));
}

void ControlsPage::handleEditMenu(const juce::String& elementId)
{
    if (onEdit)
        onEdit(elementId, displayNameOf(elementId));
}

void ControlsPage::updateAllRows()
{
    for (auto* category : categories)
        for (auto* row : category->getRows())
            row->updateDisplay();
}

void ControlsPage::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff2a2a2a)); }

void ControlsPage::resized()
{
    auto area = getLocalBounds().reduced(margin);
    titleLabel.setBounds(area.removeFromTop(40));
    area.removeFromTop(10);
    invertAllToggle.setBounds(area.removeFromTop(30));
    area.removeFromTop(10);
    columnHeaders.setBounds(area.removeFromTop(30));
    viewport.setBounds(area);

    // Read after the viewport has its new bounds, because the width available to the content
    // depends on them.
    const int width = viewport.getMaximumVisibleWidth();
    int y = categoryGap;
    for (auto* category : categories) {
        // A group of 4 rows is 4 * 25 + 30 = 130 high; starting at 10, it puts the next group at
        // 10 + 130 + 10 = 150.
        const int height = category->getRows().size() * ControlCategory::rowHeight + ControlCategory::titleHeight;
        category->setBounds(10, y, width - 20, height);
        y += height + categoryGap;
    }
    // y already includes the gap after the last group, which leaves the same space at the bottom
    // as at the top.
    content.setSize(width, y);
}

void ControlsPage::ColumnHeaders::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::darkgrey.darker(0.4f));
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(14.0f, juce::Font::bold));
    auto area = getLocalBounds();
    // Empty headings only take up the width of gaps and buttons. "Inv" starts at 200 + 70 + 70 + 5
    // = 345, the same offset as the toggle within its row.
    const std::pair<int, const char*> columns[] = { { 200, "Control Name" }, { 70, "MIDI CC" }, { 70, "Channel" },
                                                    { 5, "" },   { 40, "Inv" },       { 5, "" },
                                                    { 70, "" },  { 75, "" },          { 70, "" } };
    for (const auto& [width, heading] : columns)
        g.drawText(heading, area.removeFromLeft(width), juce::Justification::centred, true);
}
