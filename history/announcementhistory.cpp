#include "history/announcementhistory.h"

#include "history/frm_history.h"
#include "history/historylog.h"
#include "settings/clock.h"
#include "settings/settings.h"
#include "ui/speaker.h"

namespace {
const QString SeenKey = QStringLiteral("historyseen");
const QString SeenFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

AnnouncementHistory::AnnouncementHistory(QWidget *calendar, Speaker *speaker, QObject *parent)
    : QObject(parent)
    , m_calendar(calendar)
    , m_speaker(speaker)
{
    setObjectName(QStringLiteral("history"));
}

void AnnouncementHistory::announced(const QString &key, const QString &text, bool)
{
    // The scheduler wrote it as due before its move; now it has been shown.
    if (!History::markAnnounced(History::file(), key))
        History::append(History::file(), {Clock::now(), key, text, false});
}

void AnnouncementHistory::announcementAcknowledged(const QString &key)
{
    if (!key.isEmpty())
        History::confirm(History::file(), key);
}

void AnnouncementHistory::showHistory()
{
    const QList<History::Entry> entries = History::unansweredNewestFirst(History::file(), History::ShownEntries);
    const QDateTime seen = QDateTime::fromString(Settings::get(SeenKey, QString()), SeenFormat);
    Settings::save(SeenKey, Clock::now().toString(SeenFormat));

    auto *window = new frm_history(entries, m_calendar);
    window->show();
    window->raise();
    window->activateWindow();

    if (m_speaker)
        m_speaker->say(History::readOut(History::missedSince(entries, seen)));
}
