#pragma once
// Small helpers for the face tests: skin files in the test's program folder and answering
// the modal boxes the face opens.

#include "boxanswerer.h"
#include "face/skins.h"
#include "skinart.h"
#include "gifwriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>

// The skins folder holds exactly these skins.
inline void putSkins(const QStringList &names)
{
    QDir(Skins::folder()).removeRecursively();
    QDir().mkpath(Skins::folder());
    for (const QString &name : names)
        Gif::write(SkinArt::picture(name), Skins::folder() + u'/' + name + QStringLiteral(".gif"));
}

