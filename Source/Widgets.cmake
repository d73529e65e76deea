# The console's widgets, on-screen keyboards and built-in pictures.
target_sources(corvanthe_app PRIVATE
    BuiltInImages.cpp
    ConsoleImageComponent.cpp
    CustomMidiKeyboard.cpp
    TooltipWake.cpp
    DrawbarComponent.cpp
    KeyboardRoutingMenu.cpp
    LeslieSwitch3Way.cpp
    PedalBarKeyboard.cpp
    PercussionButtonComponent.cpp
    PictureKnob.cpp
    RotaryKnobComponent.cpp
    RoutingMenu.cpp
    TwoLineToggleButton.cpp
    VibButtonComponent.cpp
    VibratoTypeKnob.cpp
)

# Draws the built-in pictures; scripts/draw-pictures runs it into res/png.
add_executable(draw_pictures ${PROJECT_SOURCE_DIR}/scripts/pictures/DrawPictures.cpp)
target_link_libraries(draw_pictures PRIVATE corvanthe_juce)

# The pictures, compiled in as JUCE's BinaryData table (byte arrays, their
# sizes, the name lists and lookups), made by JUCE's own juceaide. The
# imported juceaide target lives in the JUCE folder's scope.
set(CORVANTHE_PICTURES
    res/png/console.png
    res/png/knob.png
    res/png/drawbar_black.png
    res/png/drawbar_brown.png
    res/png/drawbar_white.png
    res/png/pedal_black_key.png
    res/png/pedal_black_key_push.png
    res/png/pedal_white_key.png
    res/png/pedal_white_key_push.png
)
if(NOT TARGET juce::juceaide)
    find_program(CORVANTHE_JUCEAIDE juceaide PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce REQUIRED)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION ${CORVANTHE_JUCEAIDE})
endif()
juce_add_binary_data(corvanthe_pictures SOURCES ${CORVANTHE_PICTURES})
# Redrawn pictures are compiled in again.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_corvanthe_pictures/JuceLibraryCode/BinaryData.h
    APPEND DEPENDS ${CORVANTHE_PICTURES})
set_target_properties(corvanthe_pictures PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(corvanthe_app PUBLIC corvanthe_pictures)
