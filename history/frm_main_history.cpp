// The calendar's side of the announcement history: each announcement is logged, an OK on
// its window marks it confirmed, and "What did I miss?" shows the log and reads out what
// came since the last look.
#include "app/frm_main.h"

#include "history/frm_history.h"
#include "history/historylog.h"
#include "settings/clock.h"
#include "settings/settings.h"

namespace {
const QString SeenKey = QStringLiteral("historyseen");
const QString SeenFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

void frm_main::createHistory()
{
    connect(this, &frm_main::announced, this, [this](const QString &key, const QString &text, bool) {
        m_lastAnnouncedKey = key;
        History::append(History::file(), {Clock::now(), key, text, false});
    });
    // Both OKs count: the one that reveals a waiting text and the one that closes a shown one.
    connect(this, &frm_main::announcementAcknowledged, this, [this] {
        if (!m_lastAnnouncedKey.isEmpty())
            History::confirm(History::file(), m_lastAnnouncedKey);
    });
}

void frm_main::showHistory()
{
    const QList<History::Entry> entries = History::newestFirst(History::file(), History::ShownEntries);
    const QDateTime seen = QDateTime::fromString(Settings::get(SeenKey, QString()), SeenFormat);
    Settings::save(SeenKey, Clock::now().toString(SeenFormat));

    auto *window = new frm_history(entries, this);
    window->show();
    window->raise();
    window->activateWindow();

    const QList<History::Entry> missed = History::missedSince(entries, seen);
    if (missed.isEmpty()) {
        say(QStringLiteral("You have not missed anything since you last looked!"));
        return;
    }
    QString speech = missed.size() == 1 ? QStringLiteral("You missed one announcement.")
                                        : QStringLiteral("You missed %1 announcements.").arg(missed.size());
    for (const History::Entry &entry : missed)
        speech += u' ' + entry.text;
    say(speech);
}
