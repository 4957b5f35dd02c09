#pragma once
// The character engine's own options, kept per user apart from the calendar's settings
// (application "Agent"): the voice, how fast, how high and how loud it speaks, and whether
// the word balloon is shown.

#include <QString>

struct AgentOptions {
    QString voice = QStringLiteral("English (Great Britain)");
    int rate = 165;     // words per minute
    int pitch = 50;     // 0 to 100
    int volume = 100;   // 0 to 200
    bool balloon = true;

    static constexpr int MinRate = 80, MaxRate = 400;

    static AgentOptions load();
    void save() const;
};
