// The console's controls as positions in a map: every move is kept, in
// order, with how it was made. A test whose moves must reach widgets of its
// own hooks onMove, and readPosition where the positions live there.
#pragma once

#include "controls/ControlBoard.h"

#include <cmath>
#include <functional>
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
        if (onMove)
            onMove(id, position, reaction);
    }

    double controlPosition(const juce::String& id) const override
    {
        if (readPosition)
            return readPosition(id);
        const auto it = positions.find(id);
        return it != positions.end() ? it->second : 0.0;
    }

    std::vector<Move> moves;
    std::map<juce::String, double> positions { { "expressionCurve", 63.5 } };  // k = 0: the curve straight
    std::function<void(const juce::String& id, double position, Reaction reaction)> onMove;
    std::function<double(const juce::String& id)> readPosition;
};
