/*
 * Keeps the days of the current month that hold a live appointment, per key, and emits ready()
 * when that set is current. refresh takes the cheapest path that still reaches the present file.
 * If the file identity is unchanged, it does nothing. If the journal of the program's own writes
 * bridges the known version to the present one, it applies those writes. Otherwise it runs a full
 * read on a pool thread, and takeRead installs the result.
 */
#include "store/monthdays.h"

#include "store/scan.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace Alarms {

MonthDays::MonthDays(const QString &file, QObject *parent) : QObject(parent), m_file(file)
{
    connect(&m_reading, &QFutureWatcherBase::finished, this, &MonthDays::takeRead);
}

MonthDays::~MonthDays()
{
    m_reading.waitForFinished();
}

std::optional<MonthDays::Read> MonthDays::read(const QString &file, const QDate &month)
{
    Read result{month, Profile::FileIdentity::ofPath(QFile::encodeName(file)), {}};
    // With no file the month is known and empty, with no identity recorded.
    if (!result.file)
        return result;
    // A version read twice over by a write in between is told apart by the next change.
    const bool read = forEachRecord(file, 3, {}, [&](const RecordLine &line) {
        if (line.due.date.year() == month.year() && line.due.date.month() == month.month())
            result.days.insert(QString::fromLatin1(line.key), line.due.date.day());
    });
    if (!read)
        return std::nullopt;
    return result;
}

void MonthDays::refresh(const QDate &today)
{
    m_month = QDate(today.year(), today.month(), 1);
    if (m_known && m_known->month == m_month) {
        const auto now = Profile::FileIdentity::ofPath(QFile::encodeName(m_file));
        if (now == m_known->file) {
            emit ready();
            return;
        }
        // Each written entry of this month adds its day when its value is a live record, and drops
        // the key when it was retired or emptied.
        if (const auto written = Profile::ownChanges(m_file, Section, m_known->file, now)) {
            for (const Profile::Entry &entry : *written) {
                const QString key = entry.key.trimmed();
                const auto due = Due::fromKey(key);
                if (!due || QDate(due->date.year(), due->date.month(), 1) != m_month)
                    continue;
                if (AlarmRecord::fromKeyValue(key, entry.value.trimmed()))
                    m_known->days.insert(key, due->date.day());
                else
                    m_known->days.remove(key);
            }
            m_known->file = now;
            emit ready();
            return;
        }
    }
    readAside();
}

QSet<int> MonthDays::days() const
{
    QSet<int> days;
    if (m_known) {
        for (int day : m_known->days)
            days.insert(day);
    }
    return days;
}

void MonthDays::readAside()
{
    // Only one read runs at a time; a refresh during it asks for one more read afterwards.
    if (m_reading.isRunning()) {
        m_readAgain = true;
        return;
    }
    auto promise = std::make_shared<QPromise<std::optional<Read>>>();
    m_reading.setFuture(promise->future());
    // The task gets copies of the file and month, not this object.
    QThreadPool::globalInstance()->start([promise, file = m_file, month = m_month] {
        promise->start();
        promise->addResult(read(file, month));
        promise->finish();
    });
}

void MonthDays::takeRead()
{
    const QFuture<std::optional<Read>> future = m_reading.future();
    // A future without a result counts as a failed read: the days known before stay, and ready()
    // is not emitted.
    const std::optional<Read> result = future.resultCount() > 0 ? future.result() : std::nullopt;
    if (result)
        m_known = result;
    // A result overtaken by a later refresh or by a new month is kept but not announced; a fresh
    // read follows.
    if (m_readAgain || (result && result->month != m_month)) {
        m_readAgain = false;
        readAside();
        return;
    }
    if (result)
        emit ready();
}

} // namespace Alarms
