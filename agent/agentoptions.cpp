/*
 * Reads and writes the engine's options through GetSetting and SaveSetting under application
 * "Agent", section "options", each value stored as text.
 */
#include "agent/agentoptions.h"

#include "settings/settings.h"

#include <QtGlobal>

namespace {

const QString Application = QStringLiteral("Agent");
const QString Section = QStringLiteral("options");

int readNumber(const QString &key, int fallback, int low, int high)
{
    bool ok = false;
    // The default goes in as the fallback text. Text that does not parse gives fallback, and a
    // number out of range is clamped, so a stored rate of 500 loads as MaxRate, 400.
    const int value = GetSetting(Application, Section, key, QString::number(fallback)).toInt(&ok);
    return ok ? qBound(low, value, high) : fallback;
}

} // namespace

AgentOptions AgentOptions::load()
{
    AgentOptions o;
    // A blank or whitespace-only voice keeps the default voice.
    const QString voice = GetSetting(Application, Section, QStringLiteral("voice"), o.voice).trimmed();
    if (!voice.isEmpty())
        o.voice = voice;
    o.rate = readNumber(QStringLiteral("rate"), o.rate, MinRate, MaxRate);
    o.pitch = readNumber(QStringLiteral("pitch"), o.pitch, 0, 100);
    o.volume = readNumber(QStringLiteral("volume"), o.volume, 0, 200);
    // Only the exact text "False" turns the balloon off; "false" or any other text leaves it on.
    o.balloon = GetSetting(Application, Section, QStringLiteral("balloon"), QStringLiteral("True"))
        != QStringLiteral("False");
    return o;
}

void AgentOptions::save() const
{
    SaveSetting(Application, Section, QStringLiteral("voice"), voice);
    SaveSetting(Application, Section, QStringLiteral("rate"), QString::number(rate));
    SaveSetting(Application, Section, QStringLiteral("pitch"), QString::number(pitch));
    SaveSetting(Application, Section, QStringLiteral("volume"), QString::number(volume));
    SaveSetting(Application, Section, QStringLiteral("balloon"),
                balloon ? QStringLiteral("True") : QStringLiteral("False"));
}
