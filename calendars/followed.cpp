/*
 * Reads each followed calendar into the events of the coming days, whether it is a local file, a
 * plain .ics download or a CalDAV REPORT, and keeps them per address in m_states for dueAt and
 * onDay. refresh starts a round: it drops the states of sources no longer followed, loads the
 * cached copy of each new source and reads every source. Each read ends either in accept, which
 * parses on the thread pool, or in failed. m_reading counts the reads still open in a round, and
 * ended sends the collected failures as one message once it reaches zero. Each successful read is
 * cached privately as JSON, and m_reads numbers the parses so that an older one never overwrites a
 * newer one.
 */
#include "calendars/followed.h"

#include "calendars/import.h"
#include "calendars/mapping.h"
#include "calendars/privatefiles.h"
#include "calendars/readable.h"
#include "calendars/secrets.h"
#include "settings/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace Calendars {

namespace {

// A full round runs every fifteen minutes.
constexpr int RefreshMs = 15 * 60 * 1000;
// After a failure, one extra round follows a minute later.
constexpr int RetryMs = 60 * 1000;
// The CalDAV query asks for events from an hour ago to eight days ahead, while accept keeps those
// from today's midnight through DaysAhead + 1 days, which is nine whole days.
constexpr int DaysAhead = 8;

bool isCalDav(const QUrl &url)
{
    // Every http(s) address whose path does not end in .ics, in any case, is taken as a CalDAV
    // collection and queried with REPORT; a path ending in .ICS is fetched with GET.
    return (url.scheme() == u"http" || url.scheme() == u"https") && !url.path().endsWith(u".ics", Qt::CaseInsensitive);
}

QByteArray calendarQuery(const QDateTime &from, const QDateTime &to)
{
    // Times go out in UTC basic format, as the time-range filter takes them.
    const auto utc = [](const QDateTime &t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1(); };
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
           " <d:prop><c:calendar-data/></d:prop>\n"
           " <c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">\n"
           "  <c:time-range start=\"" + utc(from) + "\" end=\"" + utc(to) + "\"/>\n"
           " </c:comp-filter></c:comp-filter></c:filter>\n"
           "</c:calendar-query>\n";
}

} // namespace

bool readEvents(const QByteArray &ics, const QString &calendarName, const QDateTime &from, const QDateTime &to,
                QList<FollowedEvent> *events, QString *error, QString *ownName, qint64 *work)
{
    // A caller's counter lets several texts share one allowance; without one, this read gets a
    // fresh allowance of its own.
    qint64 ownWork = MaxFileExpansionSteps;
    if (!work)
        work = &ownWork;
    const ReadableText readable = readableText(ics);
    // Text refused before parsing is reported with its line number.
    if (readable.refusedLine) {
        *error = QStringLiteral("it is not a calendar (line %1: %2)").arg(readable.refusedLine).arg(readable.refusal);
        return false;
    }
    const Component root(icalparser_parse_string(readable.text.constData()));
    if (!root) {
        *error = QStringLiteral("it cannot be read as a calendar");
        return false;
    }
    QString name;
    for (icalproperty *p = icalcomponent_get_first_property(root.get(), ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(root.get(), ICAL_X_PROPERTY)) {
        if (qstricmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0)
            name = QString::fromUtf8(icalproperty_get_x(p)).simplified().left(80);
    }
    // ownName is set only when the calendar names itself, so the caller keeps the name of any
    // earlier text.
    if (ownName && !name.isEmpty())
        *ownName = name;
    if (name.isEmpty())
        name = calendarName;
    // Single repeats changed on their own replace the repeat they stand for.
    QHash<QString, QSet<QDateTime>> changed;
    // The first pass gathers, per UID, the minutes replaced by RECURRENCE-ID overrides, so that
    // the recurring pass leaves those occurrences out.
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            changed[propertyText(c, ICAL_UID_PROPERTY)].insert(occurrenceMinute(recurrenceId(c)));
    }
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
         c && events->size() < MaxEventsPerSource; c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED)
            continue;
        const EventShape shape = shapeOf(c);
        // Events with no valid start or no text are passed over.
        if (!shape.start.isValid() || shape.text.isEmpty())
            continue;
        const bool single = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
        bool more = false;
        // An override is a single time, and an all-day one is placed at 9:00 of its day. A
        // repeating event is expanded within the window, given only the room left under the cap.
        const QList<QDateTime> times =
            single ? QList<QDateTime>{shape.allDay ? QDateTime(shape.start.date(), QTime(9, 0)) : shape.start}
                   : occurrences(c, icalcomponent_get_dtstart(c), from, to, int(MaxEventsPerSource - events->size()), &more,
                                 changed.value(propertyText(c, ICAL_UID_PROPERTY)), nullptr, work);
        for (const QDateTime &at : times) {
            // Filtered again, so an override outside the window or past the cap is dropped.
            if (at >= from && at <= to && events->size() < MaxEventsPerSource)
                events->append({at, shape.text, name});
        }
    }
    return true;
}

bool readMultistatus(const QByteArray &xml, QList<QByteArray> *calendars, QString *error)
{
    Dav::Multistatus answer;
    if (!Dav::readMultistatus(xml, &answer, error))
        return false;
    for (const Dav::Response &r : answer.responses) {
        // Responses without calendar data, such as 404 members, are passed over silently.
        if (r.hasCalendarData)
            calendars->append(r.calendarData);
    }
    return true;
}

struct FollowedCalendars::Parsed {
    bool ok = false;
    QString error;
    QList<FollowedEvent> events;
    QString name;
};

namespace {

// Runs work on the thread pool; the future's watcher brings the result back.
template <typename T, typename Work>
QFuture<T> onWorker(Work work)
{
    // The shared promise lives in the pool task as well as here, so it outlives this call; it is
    // started before the task is queued.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        // work() runs on a pool thread, so it must capture copies and not reach into the object.
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

FollowedCalendars::FollowedCalendars(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timer(new QTimer(this)), m_retry(new QTimer(this))
{
    // Each redirect is looked at (Dav::request asks for it, Dav::guard looks): https never
    // falls back to http, and a password goes to no other server. Certificate checks are
    // never switched off.
    m_timer->setInterval(RefreshMs);
    m_retry->setInterval(RetryMs);
    m_retry->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FollowedCalendars::refresh);
    connect(m_retry, &QTimer::timeout, this, &FollowedCalendars::refresh);
}

FollowedCalendars::~FollowedCalendars()
{
    // Answers still under way end with this object, without reaching its members, which
    // are gone before its children are.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
        // Disconnected before the abort, since aborting emits finished, which would otherwise run
        // finished() on an object being destroyed.
        reply->disconnect(this);
        reply->abort();
    }
    // Pool tasks already queued cannot be stopped; disconnecting keeps their results from reaching
    // the lambdas in accept.
    for (QFutureWatcherBase *watcher : findChildren<QFutureWatcherBase *>())
        watcher->disconnect(this);
}

void FollowedCalendars::start()
{
    refresh();
    m_timer->start();
}

QString FollowedCalendars::cacheFolder()
{
    // XDG_CACHE_HOME when set, otherwise ~/.cache.
    const QString base = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? QDir::homePath() + QStringLiteral("/.cache")
                                                                       : qEnvironmentVariable("XDG_CACHE_HOME");
    return base + QStringLiteral("/vocadia/followed");
}

QString FollowedCalendars::cacheFile(const Source &source) const
{
    // The name is the SHA-1 hex of the address, so any address gives a fixed 40-character file
    // name.
    return cacheFolder() + u'/'
        + QString::fromLatin1(QCryptographicHash::hash(source.address.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".json");
}

QString FollowedCalendars::nameOf(const Source &source) const
{
    // A name the calendar gave itself comes first.
    const QString own = m_states.value(source.address).name;
    if (!own.isEmpty())
        return own;
    const QUrl url(source.address);
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return source.address;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    // Trailing slashes are dropped, so "host/cal/" is shown as "host/cal".
    return url.host() + path;
}

void FollowedCalendars::refresh()
{
    const QList<Source> sources = followedSources();
    QSet<QString> kept;
    for (const Source &s : sources)
        kept.insert(s.address);
    // Calendars no longer followed are forgotten at once.
    bool dropped = false;
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            it = m_states.erase(it);
            dropped = true;
        }
    }
    if (dropped)
        emit updated();
    for (const Source &s : sources) {
        // The last good copy stands in at once, however long the source takes to answer.
        if (!m_states.contains(s.address))
            loadCache(s);
        // Counted before read, which may end at once through failed or accept and so call ended.
        ++m_reading;
        read(s);
    }
}

void FollowedCalendars::loadCache(const Source &source)
{
    // operator[] creates an empty state even when no cache exists, so later rounds don't load it
    // again.
    m_states[source.address];
    QFile cache(cacheFile(source));
    if (!cache.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> texts;
    // Reads at most four times the answer cap; JSON that is unreadable or not an array yields
    // nothing.
    for (const QJsonValue &v : QJsonDocument::fromJson(cache.read(4 * MaxAnswerBytes)).array())
        texts.append(v.toString().toUtf8());
    if (!texts.isEmpty()) {
        // The round waits for the copy too: it may give the calendar's name.
        ++m_reading;
        accept(source, texts, true);
    }
}

void FollowedCalendars::read(const Source &source)
{
    const QUrl url(source.address);
    // Any address other than http or https is read as a local file, up to the answer cap.
    if (url.scheme() != u"http" && url.scheme() != u"https") {
        QByteArray text;
        QString why;
        if (!readCalendarFile(source.address, MaxAnswerBytes, &text, &why)) {
            failed(source, QStringLiteral("it ") + why);
            return;
        }
        accept(source, {text}, false);
        return;
    }

    // The password is looked up only when a user name is set.
    const QString password = source.user.isEmpty() ? QString() : Secrets::lookup(source.address, source.user);
    // Any non-empty refusal ends this read as a failure before a request is made.
    const QString refusal = followRefusal(source, !password.isEmpty());
    if (!refusal.isEmpty()) {
        failed(source, refusal);
        return;
    }
    QNetworkRequest request = Dav::request(url, source.user, password, m_answerTimeoutMs);
    QNetworkReply *reply;
    if (isCalDav(url)) {
        const QDateTime now = Clock::now();
        // Depth 1 applies the query to the collection's members.
        request.setRawHeader("Depth", "1");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml; charset=utf-8"));
        reply = m_network->sendCustomRequest(request, "REPORT", calendarQuery(now.addSecs(-3600), now.addDays(DaysAhead)));
    } else {
        reply = m_network->get(request);
    }
    // Counts as signed in whenever a user is named, even with an empty password.
    Dav::guard(reply, !source.user.isEmpty());
    connect(reply, &QNetworkReply::finished, this, [this, source, reply] { finished(source, reply); });
}

void FollowedCalendars::finished(const Source &source, QNetworkReply *reply)
{
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();
    const Dav::Answer answer = Dav::answerOf(reply, m_answerTimeoutMs);
    if (!answer.transported()) {
        failed(source, answer.failure);
        return;
    }
    // Transported but failed at HTTP level, such as a 401, which plainReason puts into words.
    if (reply->error() != QNetworkReply::NoError) {
        failed(source, Dav::plainReason(reply, m_answerTimeoutMs));
        return;
    }
    const QByteArray &body = answer.body;
    QList<QByteArray> texts;
    QString error;
    if (isCalDav(QUrl(source.address))) {
        if (!readMultistatus(body, &texts, &error)) {
            failed(source, error);
            return;
        }
    } else {
        texts.append(body);
    }
    accept(source, texts, false);
}

void FollowedCalendars::accept(const Source &source, const QList<QByteArray> &texts, bool fromCache)
{
    const QDateTime now = Clock::now();
    const QDateTime from(now.date(), QTime(0, 0));
    const QDateTime to = from.addDays(DaysAhead + 1);
    // Events of a file without a name of its own are shown by the file's name, as the user
    // named it; a server's by server and path.
    const bool isFile = !source.address.startsWith(u"http:") && !source.address.startsWith(u"https:");
    // The fallback name is worked out here on the object's thread, since nameOf reads m_states.
    const QString fallbackName = isFile ? QFileInfo(source.address).completeBaseName() : nameOf(source);
    const quint64 number = ++m_reads;
    auto *watcher = new QFutureWatcher<Parsed>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, source, texts, fromCache, number] {
        watcher->deleteLater();
        const Parsed parsed = watcher->result();
        // The source was unfollowed while parsing; its round still counts the read as ended.
        if (!m_states.contains(source.address)) {
            // Unfollowed meanwhile.
            ended();
            return;
        }
        // A cached copy that fails to parse only ends its read, while a fresh one that fails is
        // reported.
        if (!parsed.ok) {
            if (fromCache)
                ended();
            else
                failed(source, parsed.error);
            return;
        }
        State &state = m_states[source.address];
        // A copy never replaces what the source itself said, nor an older read a newer one.
        if ((fromCache && state.fresh) || number < state.applied) {
            ended();
            return;
        }
        state.applied = number;
        state.events = parsed.events;
        if (!parsed.name.isEmpty())
            state.name = parsed.name;
        if (!fromCache) {
            state.fresh = true;
            // Clearing reported lets the next failure of this source be told again.
            state.reported = false;
            QJsonArray array;
            for (const QByteArray &text : texts)
                array.append(QString::fromUtf8(text));
            // Writes only when both the cache folder and its parent can be made private.
            if (makePrivateFolder(QFileInfo(cacheFolder()).path()) && makePrivateFolder(cacheFolder())) {
                QSaveFile cache(cacheFile(source));
                if (cache.open(QIODevice::WriteOnly)) {
                    cache.setPermissions(PrivateFile);
                    cache.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
                    // The commit renames the new file over the old; if it fails, the old copy
                    // stays.
                    cache.commit();
                }
            }
        }
        emit updated();
        ended();
    });
    // The task captures only copies, so nothing of the object is used on the pool thread.
    watcher->setFuture(onWorker<Parsed>([texts, fallbackName, from, to] {
        Parsed parsed;
        parsed.ok = true;
        // A CalDAV answer is one text per event: the source's texts share one allowance.
        qint64 work = MaxFileExpansionSteps;
        for (const QByteArray &text : texts) {
            if (parsed.events.size() >= MaxEventsPerSource)
                break;
            if (!readEvents(text, fallbackName, from, to, &parsed.events, &parsed.error, &parsed.name, &work)) {
                parsed.ok = false;
                // One unreadable text discards every event of the source.
                parsed.events.clear();
                break;
            }
        }
        return parsed;
    }));
}

void FollowedCalendars::failed(const Source &source, const QString &reason)
{
    State &state = m_states[source.address];
    // Each source is reported once until a successful read clears reported, so a source failing
    // every minute isn't repeated.
    if (!state.reported) {
        state.reported = true;
        m_failures.insert(source.address, reason);
    }
    // The retry runs a whole round a minute later, unless one is already pending.
    if (!m_retry->isActive())
        m_retry->start();
    ended();
}

void FollowedCalendars::ended()
{
    // The check keeps the counter from dropping below zero.
    if (m_reading > 0)
        --m_reading;
    // Waits for the round's last read; a round with no failures says nothing.
    if (m_reading > 0 || m_failures.isEmpty())
        return;
    // Named when the round ends, so that a name the last good copy gave is known; in the
    // order the user follows them.
    QStringList told;
    for (const Source &s : followedSources()) {
        if (m_failures.contains(s.address))
            told.append(nameOf(s) + QStringLiteral(": ") + m_failures.take(s.address));
    }
    // Failures of sources no longer followed are dropped here.
    m_failures.clear();
    if (told.isEmpty())
        return;
    const QString message = told.size() == 1
        ? QStringLiteral("I cannot read the calendar %1. I will try again.").arg(told.first())
        : QStringLiteral("I cannot read the calendars %1. I will try again.").arg(told.join(QStringLiteral("; ")));
    emit unreachable(message);
}

QList<FollowedEvent> eventsAt(const QList<FollowedEvent> &events, const QDateTime &minute)
{
    // Seconds are dropped, so 10:15:40 finds the events at 10:15.
    const QDateTime at(minute.date(), QTime(minute.time().hour(), minute.time().minute()));
    QList<FollowedEvent> due;
    for (const FollowedEvent &e : events) {
        if (e.at == at)
            due.append(e);
    }
    return due;
}

QList<FollowedEvent> eventsOn(const QList<FollowedEvent> &events, const QDate &day)
{
    QList<FollowedEvent> found;
    for (const FollowedEvent &e : events) {
        if (e.at.date() == day)
            found.append(e);
    }
    std::sort(found.begin(), found.end(), [](const FollowedEvent &a, const FollowedEvent &b) { return a.at < b.at; });
    return found;
}

QList<FollowedEvent> FollowedCalendars::dueAt(const QDateTime &minute) const
{
    QList<FollowedEvent> due;
    for (const State &s : m_states)
        due += eventsAt(s.events, minute);
    return due;
}

QList<FollowedEvent> FollowedCalendars::onDay(const QDate &day) const
{
    QList<FollowedEvent> found;
    for (const State &s : m_states)
        found += eventsOn(s.events, day);
    // Sorted again, since each source's list is sorted only within itself.
    std::sort(found.begin(), found.end(), [](const FollowedEvent &a, const FollowedEvent &b) { return a.at < b.at; });
    return found;
}

} // namespace Calendars
