// The character installer: puts the default character Max into the character folder, where
// the calendar looks for characters. "/Q:A" (or any switch starting "/Q") installs quietly,
// without a window; otherwise a message says how it went.
//
// The character comes from the files delivered with the program, or else from the
// program's folder, which the calendar fills from them at its first start.

#include "settings/paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString findCharacter()
{
    for (const QString &folder : {Paths::deliveredDataFolder(), Paths::programFolder()}) {
        const QString path = folder + QStringLiteral("/max.acs");
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Copies over any older file, but never leaves a half-copied one behind.
bool install(const QString &from, QString *error)
{
    const QString folder = Paths::characterFolder();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create %1").arg(folder);
        return false;
    }
    const QString target = folder + QStringLiteral("/max.acs");
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(from, partial)) {
        *error = QStringLiteral("Cannot write into %1").arg(folder);
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        *error = QStringLiteral("Cannot write %1").arg(target);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    bool quiet = false;
    for (int i = 1; i < argc; ++i)
        quiet = quiet || QByteArray(argv[i]).toUpper().startsWith("/Q");
    if (quiet)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString error;
    const QString source = findCharacter();
    const bool done = !source.isEmpty() && install(source, &error);
    if (source.isEmpty())
        error = QStringLiteral("The character file max.acs was not found.");
    if (!quiet) {
        if (done)
            QMessageBox::information(nullptr, QStringLiteral("Vocadia"),
                                     QStringLiteral("The character Max is installed."));
        else
            QMessageBox::warning(nullptr, QStringLiteral("Vocadia"), error);
    }
    return done ? 0 : 1;
}
