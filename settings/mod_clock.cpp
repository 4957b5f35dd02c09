#include "settings/mod_clock.h"

#include "settings/clock.h"
#include "settings/paths.h"
#include "store/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

namespace {

bool isRunEntry(std::uint32_t hive, const QString &keypath, const QString &valuename)
{
    return hive == HKEY_LOCAL_MACHINE && keypath.compare(RunKeyPath, Qt::CaseInsensitive) == 0
        && valuename.compare(RunValueName, Qt::CaseInsensitive) == 0;
}

QString registryFile()
{
    return Paths::configFolder() + QStringLiteral("/vocadia/registry.ini");
}

QString registrySection(std::uint32_t hive, const QString &keypath)
{
    return QString::number(hive, 16) + u'\\' + keypath;
}

// The Exec value of a desktop entry quotes a path with blanks or quotes in it.
QString quoteExec(const QString &value)
{
    static const QString special = QStringLiteral(" \t\"'\\`$;&|<>()*?#~");
    bool needs = false;
    for (QChar c : value)
        needs = needs || special.contains(c);
    if (!needs)
        return value;
    QString quoted = QStringLiteral("\"");
    for (QChar c : value) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

QString unquoteExec(const QString &exec)
{
    if (exec.size() < 2 || !exec.startsWith(u'"') || !exec.endsWith(u'"'))
        return exec;
    QString plain;
    for (qsizetype i = 1; i + 1 < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 2 < exec.size())
            ++i;
        plain += exec[i];
    }
    return plain;
}

// Desktop entries escape backslashes in every string value.
QString unescapeEntry(const QString &raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            const QChar next = raw[++i];
            out += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
        } else {
            out += raw[i];
        }
    }
    return out;
}

QString escapeEntry(const QString &plain)
{
    QString out = plain;
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u'\n', QStringLiteral(" ")).replace(u'\r', QStringLiteral(" "));
    return out;
}

QString readAutostart(const QString &fallback)
{
    QFile f(autostartFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return unquoteExec(unescapeEntry(line.mid(5)));
    }
    return fallback;
}

void writeAutostart(const QString &value)
{
    const QString file = autostartFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vocadia\n"
                                  "Comment=Talking desktop calendar\nIcon=vocadia\n");
    text += QStringLiteral("Exec=") + escapeEntry(quoteExec(value)) + u'\n';
    // The empty value keeps the entry but switches it off.
    if (value.isEmpty())
        text += QStringLiteral("Hidden=true\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=%1\n").arg(value.isEmpty() ? "false" : "true");
    out.write(text.toUtf8());
    out.commit();
}

} // namespace

QString autostartFile()
{
    return Paths::configFolder() + QStringLiteral("/autostart/vocadia.desktop");
}

QString RegRead(std::uint32_t hive, const QString &keypath, const QString &valuename, const QString &fallback)
{
    if (isRunEntry(hive, keypath, valuename))
        return readAutostart(fallback);
    return Profile::read(registryFile(), registrySection(hive, keypath), valuename, fallback);
}

void RegWrite(std::uint32_t hive, const QString &keypath, const QString &valuename, const QString &text)
{
    if (isRunEntry(hive, keypath, valuename))
        writeAutostart(text);
    else
        Profile::write(registryFile(), registrySection(hive, keypath), valuename, text);
}

QString WindowsDir()
{
    QString dir = qEnvironmentVariable("XDG_DATA_HOME");
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.local/share");
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

void Pause(int seconds)
{
    const qint64 wanted = qint64(seconds & 0xff) * 1000;
    if (Clock::isManual()) {
        Clock::advance(wanted);
        QCoreApplication::processEvents();
        return;
    }
    const qint64 start = Clock::monotonicMs();
    for (;;) {
        const qint64 left = wanted - (Clock::monotonicMs() - start);
        if (left <= 0)
            break;
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, 250)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
}
