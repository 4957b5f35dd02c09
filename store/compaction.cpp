/*
 * Removes from the bytes of data.ini the retired [alarms] lines of past dates, and the [chosen]
 * lines left without a live record, and copies everything between them unchanged. A first walk
 * over [alarms] records per key whether every line of it is retired before today, and keeps those
 * lines' spans. A second walk over [chosen] adds the spans of past keys whose record is absent or
 * wholly retired. The spans are cut out in file order, and compact applies the result through
 * Profile::rewrite.
 */
#include "store/compaction.h"

#include "store/alarmrecord.h"
#include "store/profile.h"
#include "store/profiletext.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Alarms {

std::optional<QByteArray> compacted(const QByteArray &content, const QDate &today)
{
    struct Span {
        qsizetype start, next;
        std::string_view key;
    };
    std::vector<Span> candidates;
    std::unordered_map<std::string_view, bool> keyAllRetired;

    const QByteArray section = Section.toUtf8();
    const QByteArray retired = Nothing.toUtf8();
    ProfileText::SectionEntries entries(content, section);
    while (const auto entry = entries.next()) {
        const std::string_view key(entry->key.data(), size_t(entry->key.size()));
        bool retiredInPast = false;
        if (entry->value == QByteArrayView(retired)) {
            const auto due = Due::fromKey(QString::fromLatin1(entry->key));
            retiredInPast = due && due->date < today;
        }
        const auto [it, isNew] = keyAllRetired.try_emplace(key, retiredInPast);
        // A key stays removable only while each of its lines is a past retired one; one live or
        // current line keeps all of them.
        if (!isNew)
            it->second = it->second && retiredInPast;
        if (retiredInPast)
            candidates.push_back({entries.lineStart(), entries.nextStart(), key});
    }

    // A line in [chosen] of a past minute without a live record: what was chosen for a record
    // long gone, which would apply to the next record saved under its key.
    std::vector<Span> chosen;
    // A cheap byte check that skips the second walk when neither spelling of the section name
    // appears.
    if (content.contains("hosen") || content.contains("HOSEN")) {
        const QByteArray chosenSection = ChosenSection.toUtf8();
        ProfileText::SectionEntries lines(content, chosenSection);
        while (const auto entry = lines.next()) {
            const std::string_view key(entry->key.data(), size_t(entry->key.size()));
            const auto due = Due::fromKey(QString::fromLatin1(entry->key));
            const auto it = keyAllRetired.find(key);
            if (due && due->date < today && (it == keyAllRetired.end() || it->second))
                chosen.push_back({lines.lineStart(), lines.nextStart(), key});
        }
        candidates.insert(candidates.end(), chosen.begin(), chosen.end());
        // The cut below copies forward through the content, so the two lists of spans must be in
        // file order.
        std::sort(candidates.begin(), candidates.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    }

    QByteArray out;
    qsizetype copied = 0;
    for (const Span &span : candidates) {
        const auto it = keyAllRetired.find(span.key);
        // A [chosen] key with no [alarms] line is not in the map and is removed.
        if (it != keyAllRetired.end() && !it->second)
            continue;
        if (copied == 0)
            out.reserve(content.size());
        out.append(content.constData() + copied, span.start - copied);
        copied = span.next;
    }
    // Nothing to remove yields nothing, so rewrite leaves the file untouched.
    if (copied == 0)
        return std::nullopt;
    out.append(content.constData() + copied, content.size() - copied);
    return out;
}

bool compact(const QString &file, const QDate &today)
{
    return Profile::rewrite(file, [&](const QByteArray &content) { return compacted(content, today); });
}

} // namespace Alarms
