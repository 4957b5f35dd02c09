#pragma once
// The calendar's start-up looks for its skin and stops with a message box when it is
// missing; a started calendar in these tests gets the smallest picture in its place.

#include "settings/paths.h"

#include <QDir>
#include <QFile>

inline void putDefaultSkin()
{
    static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
                              "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    const QString folder = Paths::programFolder() + QStringLiteral("/skins");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/black.gif"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(gif, sizeof gif - 1);
}
