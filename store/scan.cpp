#include "store/scan.h"

#include "store/profiletext.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace Alarms {

// A record as the keyed read sees it: key and value without the blanks around them, the
// key byte for byte, the value decoded as the keyed read decodes it.
static std::optional<AlarmRecord> recordOn(QByteArrayView line, const ProfileText::KeyValue &entry)
{
    if (entry.key.size() != 16)
        return std::nullopt;
    for (char c : entry.key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    }
    // One decoding of the whole line where that gives the same text (UTF-8 decoding drops a
    // mark only at the start).
    const bool plain = entry.key.size() + 1 + entry.value.size() == line.size()
        && !entry.value.startsWith(QByteArrayView("\xEF\xBB\xBF"));
    return AlarmRecord::fromLine(plain ? QString::fromUtf8(line)
                                       : QString::fromLatin1(entry.key) + u'=' + QString::fromUtf8(entry.value));
}

// The lines the keyed read would find: those in [alarms], not before its header. Of a key in
// repeated, only its first line counts.
static QList<AlarmRecord> recordsIn(const QByteArray &content, const QSet<QByteArrayView> &repeated)
{
    QList<AlarmRecord> records;
    QSet<QByteArrayView> seen;
    const QByteArray section = Section.toUtf8();
    ProfileText::SectionEntries entries(content, section);
    while (const auto entry = entries.next()) {
        if (repeated.contains(entry->key)) {
            if (seen.contains(entry->key))
                continue;
            seen.insert(entry->key);
        }
        if (auto record = recordOn(entries.line(), *entry))
            records.append(std::move(*record));
    }
    return records;
}

// The keys of [alarms] that a record can have: 16 bytes.
static void collectKeys(const QByteArray &content, std::vector<QByteArrayView> &keys)
{
    const QByteArray section = Section.toUtf8();
    ProfileText::SectionEntries entries(content, section);
    while (const auto entry = entries.next()) {
        if (entry->key.size() == 16)
            keys.push_back(entry->key);
    }
}

// The lines of [chosen], given to the records they belong to. Most files have none, and the
// walk is spared them.
static void addChosen(const QByteArray &content, QList<AlarmRecord> &records)
{
    if (!content.contains("hosen") && !content.contains("HOSEN"))
        return;
    QHash<QByteArray, Chosen> chosen;
    const QByteArray section = ChosenSection.toUtf8();
    ProfileText::SectionEntries entries(content, section);
    while (const auto entry = entries.next()) {
        const QByteArray key = ProfileText::trimmed(entry->key).toByteArray();
        if (chosen.contains(key))
            continue;
        if (const auto c = Chosen::fromText(QString::fromLatin1(ProfileText::trimmed(entry->value))))
            chosen.insert(key, *c);
    }
    for (AlarmRecord &record : records) {
        const auto it = chosen.constFind(record.key.toLatin1());
        if (it != chosen.constEnd())
            record.chosen = *it;
    }
}

// No [alarms] section, yet a line that reads as an appointment by its positions.
static bool lacksHeader(const QByteArray &content)
{
    ProfileText::LineReader lines(content);
    bool record = false;
    while (const auto line = lines.next()) {
        if (const auto name = ProfileText::sectionName(*line)) {
            if (ProfileText::sameName(*name, Section.toUtf8()))
                return false;
        } else if (!record && AlarmRecord::fromLine(QString::fromUtf8(ProfileText::trimmed(*line)))) {
            record = true;
        }
    }
    return record;
}

ScanResult scan(const QString &file, int tries, const std::function<void()> &betweenTries)
{
    ScanResult result;
    QFile f(file);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        if (f.open(QIODevice::ReadOnly)) {
            result.opened = true;
            break;
        }
        if (attempt < tries && betweenTries)
            betweenTries();
    }
    if (!result.opened)
        return result;

    const QByteArray content = f.readAll();
    f.close();
    result.records = recordsIn(content, {});
    // A key written twice is rare (a file edited by hand); only then is the file read again,
    // passing over every line of a key after its first.
    std::vector<QByteArrayView> keys;
    keys.reserve(size_t(result.records.size()) * 2);
    collectKeys(content, keys);
    std::sort(keys.begin(), keys.end());
    const auto twice = std::adjacent_find(keys.begin(), keys.end());
    if (twice != keys.end()) {
        QSet<QByteArrayView> repeated;
        for (auto it = twice; it + 1 < keys.end(); ++it) {
            if (*it == *(it + 1))
                repeated.insert(*it);
        }
        result.records = recordsIn(content, repeated);
    }
    addChosen(content, result.records);
    result.headerMissing = result.records.isEmpty() && lacksHeader(content);
    return result;
}

QString headerMissingMessage(const QString &file)
{
    return QStringLiteral("Your data file %1 has no [alarms] line at its top, so none of the appointments in it "
                          "can be read or announced. Add the line [alarms] above them.")
        .arg(file);
}

} // namespace Alarms
