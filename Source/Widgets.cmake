# The console's widgets, on-screen keyboards and built-in pictures.
target_sources(corvanthe_app PRIVATE
    BuiltInImages.cpp
    ConsoleImageComponent.cpp
    CustomMidiKeyboard.cpp
    DrawbarComponent.cpp
    LeslieSwitch3Way.cpp
    PedalBarKeyboard.cpp
    PercussionButtonComponent.cpp
    PictureKnob.cpp
    RotaryKnobComponent.cpp
    RoutingMenu.cpp
    TwoLineToggleButton.cpp
    UIKeyboardNoteHandler.cpp
    VibButtonComponent.cpp
    VibratoTypeKnob.cpp
)
