/*
 * Maps registry-style calls onto Linux files: the run value under HKEY_LOCAL_MACHINE becomes the
 * desktop autostart entry, with its Exec quoted and escaped on write and decoded on read, and all
 * other keys go through the Profile functions into registry.ini. It also supplies the data folder
 * and a Pause that waits in short event-loop slices, or moves a manual clock at once.
 */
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
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {

bool isRunEntry(std::uint32_t hive, const QString &keypath, const QString &valuename)
{
    // Path and name match in any case, but the hive must match exactly; the same path under
    // HKEY_CURRENT_USER goes to registry.ini.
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
    // A value with none of the special characters, like /usr/bin/vocadia, stays unquoted.
    if (!needs)
        return value;
    QString quoted = QStringLiteral("\"");
    for (QChar c : value) {
        // Inside double quotes only the quote, backquote, dollar and backslash take a backslash:
        // /a b/$x becomes "/a b/\$x".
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
    // Line breaks become blanks because a value must stay on its key's single line.
    out.replace(u'\n', QStringLiteral(" ")).replace(u'\r', QStringLiteral(" "));
    return out;
}

bool isGroupLine(const QString &line)
{
    return line.startsWith(u'[');
}

QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 || line.startsWith(u'#') ? QString() : line.left(eq).trimmed();
}

QString valueOf(const QString &line)
{
    return line.mid(line.indexOf(u'=') + 1).trimmed();
}

QString readAutostart(const QString &fallback)
{
    QFile f(autostartFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fallback;
    bool inEntry = false;
    std::optional<QString> exec;
    bool switchedOff = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (isGroupLine(line)) {
            // Only keys of the [Desktop Entry] group count; lines in other groups, such as action
            // groups, are skipped.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const QString key = keyOf(line);
        if (key == QLatin1String("Exec") && !exec)
            exec = unquoteExec(unescapeEntry(valueOf(line)));
        // The desktop's own switches (its session settings write them) turn the entry off
        // whatever Exec says.
        else if (key == QLatin1String("Hidden") && valueOf(line) == QLatin1String("true"))
            switchedOff = true;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && valueOf(line) == QLatin1String("false"))
            switchedOff = true;
    }
    // A missing file or a missing Exec gives the fallback; a switched-off entry reads as empty,
    // which is the value rewriteAutostartEntry writes to switch it off.
    if (!exec)
        return fallback;
    return switchedOff ? QString() : *exec;
}

} // namespace

// Works line by line: finds or prepends the group, overwrites each owned key's first line in
// place, drops later duplicates, then inserts missing owned keys and the Name and Comment
// defaults.
QString rewriteAutostartEntry(const QString &existing, const QString &value)
{
    // The keys this program owns; every other line of the entry (translations, the desktop's
    // own keys, other groups, comments) stays as it was.
    const QList<std::pair<QString, QString>> owned = {
        {QStringLiteral("Type"), QStringLiteral("Application")},
        {QStringLiteral("Exec"), escapeEntry(quoteExec(value))},
        {QStringLiteral("Icon"), QStringLiteral("vocadia")},
        {QStringLiteral("Hidden"), value.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("X-GNOME-Autostart-enabled"), value.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")},
    };
    const QList<std::pair<QString, QString>> defaults = {
        {QStringLiteral("Name"), QStringLiteral("Vocadia")},
        {QStringLiteral("Comment"), QStringLiteral("Talking desktop calendar")},
    };

    QStringList lines = existing.split(u'\n');
    // A final newline would leave an empty last element; the CRs of CR LF endings go too, so the
    // result uses LF only.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    qsizetype group = lines.indexOf(QStringLiteral("[Desktop Entry]"));
    if (group < 0) {
        lines.prepend(QStringLiteral("[Desktop Entry]"));
        group = 0;
    }
    qsizetype end = group + 1;
    // The group ends at the next line that starts with '[' after trimming, or at the end of the
    // text.
    while (end < lines.size() && !isGroupLine(lines[end].trimmed()))
        ++end;
    // The group's last entry line: new keys go after it, before any blank lines.
    qsizetype insertAt = end;
    // e.g. [Desktop Entry], Exec=x, blank, [Other]: end is 3 and insertAt steps back to 2, before
    // the blank line.
    while (insertAt > group + 1 && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;

    QSet<QString> present;
    for (qsizetype i = group + 1; i < end;) {
        const QString key = keyOf(lines[i].trimmed());
        const auto own = std::find_if(owned.begin(), owned.end(), [&](const auto &kv) { return kv.first == key; });
        if (own != owned.end()) {
            // A removed duplicate is a key line, so it lies before insertAt; end and insertAt
            // shift down with it.
            if (present.contains(key)) {
                lines.removeAt(i);
                --end;
                --insertAt;
                continue;
            }
            lines[i] = own->first + u'=' + own->second;
        }
        // Keys the program does not own are recorded too, so a Name or Comment already there keeps
        // its value.
        if (!key.isEmpty())
            present.insert(key);
        ++i;
    }
    QStringList added;
    for (const auto &kv : owned + defaults) {
        if (!present.contains(kv.first))
            added.append(kv.first + u'=' + kv.second);
    }
    for (qsizetype i = 0; i < added.size(); ++i)
        lines.insert(insertAt + i, added[i]);
    return lines.join(u'\n') + u'\n';
}

namespace {

void writeAutostart(const QString &value)
{
    const QString file = autostartFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString existing;
    QFile old(file);
    if (old.open(QIODevice::ReadOnly))
        existing = QString::fromUtf8(old.readAll());
    old.close();
    // QSaveFile replaces the file only on a successful commit, so a failed write keeps the old
    // entry.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(rewriteAutostartEntry(existing, value).toUtf8());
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
    // Only the low eight bits count: 300 seconds becomes 44, so 44000 ms.
    const qint64 wanted = qint64(seconds & 0xff) * 1000;
    if (Clock::isManual()) {
        Clock::advance(wanted);
        QCoreApplication::processEvents();
        return;
    }
    const qint64 start = Clock::monotonicMs();
    for (;;) {
        // Measuring on the monotonic scale keeps a change of the wall clock from lengthening or
        // cutting the wait.
        const qint64 left = wanted - (Clock::monotonicMs() - start);
        if (left <= 0)
            break;
        QEventLoop loop;
        // Slices of at most 250 ms keep events served and recheck the time left; a 1000 ms pause
        // takes about four slices.
        QTimer::singleShot(int(qMin<qint64>(left, 250)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
}
