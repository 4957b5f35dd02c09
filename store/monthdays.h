#pragma once
// The days of one month that hold a live appointment in data.ini, kept up to date as the file
// changes: what the program wrote itself is followed from what it wrote (Profile::ownChanges),
// so its own writes are never read back; a change made by anyone else is read again on a
// pool thread, never on the window's.

#include "store/profile.h"

#include <QDate>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace Alarms {

class MonthDays : public QObject {
    Q_OBJECT

public:
    explicit MonthDays(const QString &file, QObject *parent = nullptr);
    ~MonthDays() override;

    // Brings the days up to date with the file as it is now, for the month of today: at once
    // when only this program wrote since the last read, else by a read aside; ready() follows.
    void refresh(const QDate &today);
    // Whether days() has been read for the month of the last refresh.
    bool isKnown() const { return m_known.has_value(); }
    QSet<int> days() const;

    // The month's live keys as a read of file finds them; nothing when it cannot be read.
    struct Read {
        QDate month;                                // its first day
        std::optional<Profile::FileIdentity> file;  // the version read; nothing: no file
        QHash<QString, int> days;                   // live key -> day of the month
    };
    static std::optional<Read> read(const QString &file, const QDate &month);

signals:
    void ready();

private:
    void readAside();
    void takeRead();

    QString m_file;
    QDate m_month;
    std::optional<Read> m_known;
    QFutureWatcher<std::optional<Read>> m_reading;
    bool m_readAgain = false;
};

} // namespace Alarms
