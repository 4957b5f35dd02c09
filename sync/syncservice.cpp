#include "sync/syncservice.h"

#include "calendars/datawatcher.h"
#include "settings/clock.h"
#include "sync/syncengine.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace Sync {

namespace {

constexpr int DaysAhead = 8;
// How long the end of the program waits for an exchange under way; one cut short is
// repeated by the next start from the journal.
constexpr int EndWaitMs = 3000;

} // namespace

SyncService::SyncService(const QString &dataFile, const QString &stateFile, QObject *parent, int localDelayMs)
    : QObject(parent), m_dataFile(dataFile), m_stateFile(stateFile), m_poll(new QTimer(this)), m_soon(new QTimer(this))
{
    setObjectName(QStringLiteral("sync"));
    m_soon->setSingleShot(true);
    m_soon->setInterval(localDelayMs);
    m_poll->setInterval(5 * 60 * 1000);
    connect(m_soon, &QTimer::timeout, this, &SyncService::exchangeNow);
    connect(m_poll, &QTimer::timeout, this, &SyncService::exchangeNow);
}

SyncService::~SyncService()
{
    if (m_thread) {
        m_thread->requestInterruption();
        disconnect(m_thread, nullptr, this, nullptr);
        if (!m_thread->wait(EndWaitMs))
            m_thread->setParent(nullptr);   // left to end with the process
    }
}

void SyncService::start()
{
    m_poll->start();
    exchangeNow();
}

void SyncService::stop()
{
    m_stopped = true;
    m_poll->stop();
    m_soon->stop();
    if (m_thread)
        m_thread->requestInterruption();
}

void SyncService::whenIdle(std::function<void()> f)
{
    if (m_thread)
        m_idle.append(std::move(f));
    else
        f();
}

void SyncService::exchangeNow()
{
    if (m_stopped)
        return;
    if (m_thread) {
        m_again = true;
        return;
    }
    // Without a collection set up there is nothing to exchange: no thread, no lock file, and
    // no watch on data.ini, whose every write would otherwise ask for an exchange.
    if (!QFileInfo::exists(m_stateFile)) {
        // Told only when syncing has just been stopped: every poll would make the menus look again.
        if (!m_readOnly.isEmpty()) {
            m_readOnly.clear();
            emit exchanged(false);
        }
        return;
    }
    if (!m_watcher) {
        m_watcher = new DataWatcher(m_dataFile, this);
        connect(m_watcher, &DataWatcher::changed, m_soon, qOverload<>(&QTimer::start));
    }
    // Everything that reads files or the network happens on the exchange's own thread.
    struct Outcome {
        Report report;
        QList<Calendars::FollowedEvent> readOnly;
    };
    auto outcome = std::make_shared<Outcome>();
    const QString dataFile = m_dataFile, stateFile = m_stateFile;
    m_thread = QThread::create([outcome, dataFile, stateFile] {
        outcome->report = exchange(dataFile, stateFile);
        const QDateTime now = Clock::now();
        const QDateTime from(now.date(), QTime(0, 0));
        QString error;
        for (const QByteArray &ics : std::as_const(outcome->report.readOnlyEvents))
            Calendars::readEvents(ics, QStringLiteral("sync"), from, from.addDays(DaysAhead + 1), &outcome->readOnly, &error);
    });
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, this, [this, outcome] {
        m_thread = nullptr;
        // An exchange that was busy or could not read the state knows nothing new of them.
        if (outcome->report.configured)
            m_readOnly = outcome->readOnly;
        for (const auto &f : std::exchange(m_idle, {}))
            f();
        finished(outcome->report);
    });
    m_thread->start(QThread::LowPriority);
}

void SyncService::finished(const Report &report)
{
    if (report.configured)
        m_poll->setInterval(report.everyMinutes * 60 * 1000);
    if (report.busy) {
        // The command line is exchanging this moment; look again shortly.
        m_soon->start();
    } else if (report.ok) {
        m_reported = false;
        for (const QString &c : report.conflicts)
            emit told(c);
    } else if (report.configured && !m_reported) {
        m_reported = true;
        emit told(QStringLiteral("I cannot sync your appointments with the calendar server. %1 I will try again.").arg(report.error));
    }
    // Noted as refused, they are not tried again: told even when the exchange failed after.
    for (const QString &r : report.refused)
        emit told(r);
    emit exchanged(report.ok);
    if (m_again) {
        m_again = false;
        exchangeNow();
    }
}

QList<Calendars::FollowedEvent> SyncService::dueAt(const QDateTime &minute) const
{
    return Calendars::eventsAt(m_readOnly, minute);
}

QList<Calendars::FollowedEvent> SyncService::onDay(const QDate &day) const
{
    return Calendars::eventsOn(m_readOnly, day);
}

} // namespace Sync
