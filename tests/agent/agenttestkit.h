#pragma once
// Shared by the character tests: Max in the test home's character folder, a silent sound
// device, and a way to let the set clock run.

#include "agent/agent.h"
#include "agent/audioout.h"
#include "settings/clock.h"
#include "settings/paths.h"

#include <QDir>
#include <QFile>

inline QString installMax(const QString &asName = QStringLiteral("max.acs"))
{
    QDir().mkpath(Paths::characterFolder());
    const QString target = Paths::characterFolder() + u'/' + asName;
    QFile::remove(target);
    QFile::copy(qEnvironmentVariable("VOCADIA_DATA_DIR") + QStringLiteral("/max.acs"), target);
    return target;
}

// Moves the set clock on by ms, letting the character carry out what falls due.
inline void runFor(AgentCharacter *character, qint64 ms)
{
    for (qint64 done = 0; done < ms; done += 50) {
        Clock::advance(qMin<qint64>(50, ms - done));
        if (character)
            character->poll();
    }
}
