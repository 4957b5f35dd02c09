/*
 * Keeps the announcement history as a text file of tab-separated lines (time, key, state "yes",
 * "no" or "due", and text), each ending in CRLF. Every change goes through Profile::rewrite, which
 * hands the current content to a lambda that returns new content, or nullopt when there is nothing
 * to change. append keeps only the newest KeptEntries lines, confirm and markAnnounced change the
 * newest fitting entry under a key, and takeDue clears every due mark and returns those entries.
 * Reads drop blank lines and any line that does not parse.
 */
#include "history/historylog.h"

#include "settings/paths.h"
#include "store/profile.h"

#include <QFile>

#include <functional>
#include <utility>

namespace History {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString oneLine(QString text)
{
    // Tabs and line breaks in a key or text would add fields or split the line, so they become
    // spaces.
    for (QChar &c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return text;
}

QList<QByteArray> linesOf(const QByteArray &content)
{
    QList<QByteArray> lines;
    // Splits on LF and drops a trailing CR, so LF and CRLF files read the same; empty lines are
    // dropped.
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QByteArray joined(const QList<QByteArray> &lines)
{
    // Every line, the last one included, ends in CRLF; no lines give empty content.
    return lines.isEmpty() ? QByteArray() : lines.join("\r\n") + "\r\n";
}

} // namespace

QString file()
{
    return Paths::inProgramFolder(QStringLiteral("history.log"));
}

QString formatLine(const Entry &entry)
{
    // due is tested before confirmed, so a due entry is stored as "due" whatever its confirmed
    // flag is.
    return entry.time.toString(TimeFormat) + u'\t' + oneLine(entry.key) + u'\t'
        + (entry.due ? QStringLiteral("due") : entry.confirmed ? QStringLiteral("yes") : QStringLiteral("no")) + u'\t'
        + oneLine(entry.text);
}

std::optional<Entry> parseLine(const QString &line)
{
    const QStringList fields = line.split(u'\t');
    // Exactly four fields and a known state are required; oneLine keeps tabs out of key and text
    // so written lines pass.
    if (fields.size() != 4
        || (fields[2] != QLatin1String("yes") && fields[2] != QLatin1String("no") && fields[2] != QLatin1String("due")))
        return std::nullopt;
    Entry entry;
    entry.time = QDateTime::fromString(fields[0], TimeFormat);
    if (!entry.time.isValid())
        return std::nullopt;
    entry.key = fields[1];
    // A "due" line reads back with confirmed false.
    entry.confirmed = fields[2] == QLatin1String("yes");
    entry.due = fields[2] == QLatin1String("due");
    entry.text = fields[3];
    return entry;
}

bool append(const QString &file, const Entry &entry)
{
    return Profile::rewrite(file, [&entry](const QByteArray &content) -> std::optional<QByteArray> {
        QList<QByteArray> lines = linesOf(content);
        lines.append(formatLine(entry).toUtf8());
        // Trims from the front, where the oldest lines are: with KeptEntries lines stored, the
        // append makes KeptEntries + 1 and the first is erased.
        if (lines.size() > KeptEntries)
            lines.erase(lines.begin(), lines.end() - KeptEntries);
        return joined(lines);
    });
}

// The newest entry under key that takes the change (change says whether it did), changed in
// one rewrite of the file; true once written.
static bool changeNewest(const QString &file, const QString &key, const std::function<bool(Entry &)> &change)
{
    bool changed = false;
    const bool written = Profile::rewrite(file, [&](const QByteArray &content) -> std::optional<QByteArray> {
        QList<QByteArray> lines = linesOf(content);
        // Searches from the end, the newest line; the first entry under key whose change returns
        // true is rewritten and the search stops, so older entries are untouched.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            std::optional<Entry> entry = parseLine(QString::fromUtf8(lines[i]));
            if (entry && entry->key == key && change(*entry)) {
                lines[i] = formatLine(*entry).toUtf8();
                changed = true;
                return joined(lines);
            }
        }
        // Nothing matched or nothing changed, so nothing is written and the call returns false.
        return std::nullopt;
    });
    return written && changed;
}

bool confirm(const QString &file, const QString &key)
{
    // exchange returns the old flag, so a newest entry that is already confirmed is passed over
    // and an older unconfirmed one under the key is confirmed instead.
    return changeNewest(file, key, [](Entry &entry) { return !std::exchange(entry.confirmed, true); });
}

bool appendDue(const QString &file, const Entry &entry)
{
    Entry due = entry;
    // Forced to due and unconfirmed, whatever the caller passed.
    due.due = true;
    due.confirmed = false;
    return append(file, due); // each replacement of the file is flushed before it returns
}

bool markAnnounced(const QString &file, const QString &key)
{
    // Returns true only for an entry that was due and clears its mark; a newest entry that is not
    // due is passed over for an older due one.
    return changeNewest(file, key, [](Entry &entry) { return std::exchange(entry.due, false); });
}

QList<Entry> takeDue(const QString &file)
{
    QList<Entry> taken;
    const bool written = Profile::rewrite(file, [&](const QByteArray &content) -> std::optional<QByteArray> {
        QList<QByteArray> lines = linesOf(content);
        // Every due line is cleared in the same rewrite, and taken collects the entries in file
        // order, oldest first.
        for (QByteArray &line : lines) {
            std::optional<Entry> entry = parseLine(QString::fromUtf8(line));
            if (entry && entry->due) {
                taken.append(*entry);
                entry->due = false;
                line = formatLine(*entry).toUtf8();
            }
        }
        if (taken.isEmpty())
            return std::nullopt;
        return joined(lines);
    });
    // Not written: they stay due and are reported at a later start rather than twice now.
    return written ? taken : QList<Entry>{};
}

namespace {

QList<Entry> readNewestFirst(const QString &file, int count, bool unansweredOnly)
{
    QList<Entry> entries;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = linesOf(f.readAll());
    // Walks back from the newest line and stops at count entries; with unansweredOnly, confirmed
    // entries are skipped and do not count toward the limit.
    for (qsizetype i = lines.size() - 1; i >= 0 && entries.size() < count; --i) {
        std::optional<Entry> entry = parseLine(QString::fromUtf8(lines[i]));
        if (entry && !(unansweredOnly && entry->confirmed))
            entries.append(*entry);
    }
    return entries;
}

} // namespace

QList<Entry> newestFirst(const QString &file, int count)
{
    return readNewestFirst(file, count, false);
}

QList<Entry> unansweredNewestFirst(const QString &file, int count)
{
    return readNewestFirst(file, count, true);
}

QList<Entry> missedSince(const QList<Entry> &entries, const QDateTime &since)
{
    QList<Entry> missed;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        // Walking the newest-first list backwards makes the result oldest first; an invalid since
        // takes every unconfirmed entry. Example: with since at 10:00, an entry at exactly 10:00
        // is left out and one at 10:01 is taken.
        if (!it->confirmed && (!since.isValid() || it->time > since))
            missed.append(*it);
    }
    return missed;
}

QString readOut(const QList<Entry> &missed)
{
    if (missed.isEmpty())
        return QStringLiteral("You have not missed anything since you last looked!");
    QString speech = missed.size() == 1 ? QStringLiteral("You missed one announcement.")
                                        : QStringLiteral("You missed %1 announcements.").arg(missed.size());
    for (const Entry &entry : missed) {
        // Blank texts are skipped, but they still count in the number spoken above.
        QString sentence = entry.text.trimmed();
        if (sentence.isEmpty())
            continue;
        // A missing full stop is added so the texts are read as separate sentences.
        if (!sentence.endsWith(u'.') && !sentence.endsWith(u'!') && !sentence.endsWith(u'?'))
            sentence += u'.';
        speech += u' ' + sentence;
    }
    return speech;
}

} // namespace History
