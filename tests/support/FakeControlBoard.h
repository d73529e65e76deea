// The console's controls as positions in a map: every move is kept, in
// order, with how it was made. A test whose moves must reach widgets builds
// a WidgetBoard on them instead.
#pragma once

#include "controls/ControlBoard.h"

#include <cmath>
#include <map>
#include <ostream>
#include <vector>

class FakeControlBoard : public ControlBoard {
public:
    struct Move {
        juce::String id;
        double position;
        Reaction reaction = Reaction::asLearned;
        // Positions come as float fractions of 127.
        bool operator==(const Move& o) const
        {
            return id == o.id && std::abs(position - o.position) < 1e-4 && reaction == o.reaction;
        }
        friend void PrintTo(const Move& m, std::ostream* os)
        {
            *os << m.id.toStdString() << "=" << m.position
                << (m.reaction == Reaction::none ? " (placed)" : m.reaction == Reaction::asReceived ? " (received)" : "");
        }
    };

    void moveControl(const juce::String& id, double position, Reaction reaction) override
    {
        moves.push_back({ id, position, reaction });
        positions[id] = position;
    }

    double controlPosition(const juce::String& id) const override
    {
        const auto it = positions.find(id);
        return it != positions.end() ? it->second : 0.0;
    }

    std::vector<Move> moves;
    std::map<juce::String, double> positions { { "expressionCurve", 63.5 } };  // k = 0: the curve straight
};
