/*
 * Logs each announcement to the history file, confirms one when it is acknowledged, and shows the
 * history window while speaking what was missed. announced records the key that a later
 * announcementAcknowledged confirms, so an acknowledgement confirms only the newest announcement
 * this object saw.
 */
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
    m_lastAnnouncedKey = key;
    History::append(History::file(), {Clock::now(), key, text, false});
}

void AnnouncementHistory::announcementAcknowledged()
{
    if (!m_lastAnnouncedKey.isEmpty())
        History::confirm(History::file(), m_lastAnnouncedKey);
}

void AnnouncementHistory::showHistory()
{
    const QList<History::Entry> entries = History::newestFirst(History::file(), History::ShownEntries);
    // The previous look is read before being replaced with now; an absent or unreadable setting
    // gives an invalid time, so missedSince takes every unconfirmed entry shown.
    const QDateTime seen = QDateTime::fromString(Settings::get(SeenKey, QString()), SeenFormat);
    Settings::save(SeenKey, Clock::now().toString(SeenFormat));

    auto *window = new frm_history(entries, m_calendar);
    window->show();
    window->raise();
    window->activateWindow();

    // The window gets every entry read; only the spoken summary is limited to what is unconfirmed
    // and newer than the last look.
    const QList<History::Entry> missed = History::missedSince(entries, seen);
    if (missed.isEmpty()) {
        if (m_speaker)
            m_speaker->say(QStringLiteral("You have not missed anything since you last looked!"));
        return;
    }
    // The count comes first, then each missed text in missedSince's order, oldest first.
    QString speech = missed.size() == 1 ? QStringLiteral("You missed one announcement.")
                                        : QStringLiteral("You missed %1 announcements.").arg(missed.size());
    for (const History::Entry &entry : missed)
        speech += u' ' + entry.text;
    if (m_speaker)
        m_speaker->say(speech);
}
