#include "calendars/followed.h"

#include "calendars/import.h"
#include "calendars/mapping.h"
#include "calendars/secrets.h"
#include "settings/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace Calendars {

namespace {

constexpr int RefreshMs = 15 * 60 * 1000;
constexpr int RetryMs = 60 * 1000;
constexpr int DaysAhead = 8;
constexpr int MaxEventsPerSource = 2000;

bool isCalDav(const QUrl &url)
{
    return (url.scheme() == u"http" || url.scheme() == u"https") && !url.path().endsWith(u".ics", Qt::CaseInsensitive);
}

QString nameFrom(const QString &address)
{
    const QUrl url(address);
    QString path = url.scheme().startsWith(u"http") ? url.path() : address;
    while (path.endsWith(u'/'))
        path.chop(1);
    const QString last = path.section(u'/', -1);
    return last.isEmpty() ? address : QFileInfo(last).completeBaseName();
}

QByteArray calendarQuery(const QDateTime &from, const QDateTime &to)
{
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
                QList<FollowedEvent> *events, QString *error)
{
    const auto [line, damage] = findDamage(ics);
    if (line) {
        *error = QStringLiteral("it is damaged at line %1: %2").arg(line).arg(damage);
        return false;
    }
    const Component root(icalparser_parse_string(ics.constData()));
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
    if (name.isEmpty())
        name = calendarName;

    // Single repeats changed on their own replace the repeat they stand for.
    QHash<QString, QSet<QDateTime>> changed;
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
            const icaltimetype id = icalcomponent_get_recurrenceid(c);
            QDateTime at = localTime(id);
            if (id.is_date)
                at.setTime(QTime(9, 0));
            changed[propertyText(c, ICAL_UID_PROPERTY)].insert(QDateTime(at.date(), QTime(at.time().hour(), at.time().minute())));
        }
    }
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED)
            continue;
        const EventShape shape = shapeOf(c);
        if (!shape.start.isValid() || shape.text.isEmpty())
            continue;
        const bool single = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
        bool more = false;
        const QList<QDateTime> times =
            single ? QList<QDateTime>{shape.allDay ? QDateTime(shape.start.date(), QTime(9, 0)) : shape.start}
                   : occurrences(c, icalcomponent_get_dtstart(c), from, to, MaxEventsPerSource, &more,
                                 changed.value(propertyText(c, ICAL_UID_PROPERTY)));
        for (const QDateTime &at : times) {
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
        if (r.hasCalendarData)
            calendars->append(r.calendarData);
    }
    return true;
}

FollowedCalendars::FollowedCalendars(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timer(new QTimer(this)), m_retry(new QTimer(this))
{
    // https never falls back to http on a redirect; certificate checks are never switched off.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_timer->setInterval(RefreshMs);
    m_retry->setInterval(RetryMs);
    m_retry->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FollowedCalendars::refresh);
    connect(m_retry, &QTimer::timeout, this, &FollowedCalendars::refresh);
}

void FollowedCalendars::start()
{
    refresh();
    m_timer->start();
}

QString FollowedCalendars::cacheFolder()
{
    const QString base = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? QDir::homePath() + QStringLiteral("/.cache")
                                                                       : qEnvironmentVariable("XDG_CACHE_HOME");
    return base + QStringLiteral("/vocadia/followed");
}

QString FollowedCalendars::cacheFile(const Source &source) const
{
    return cacheFolder() + u'/'
        + QString::fromLatin1(QCryptographicHash::hash(source.address.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".json");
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
    for (const Source &s : sources)
        read(s);
}

void FollowedCalendars::read(const Source &source)
{
    const QUrl url(source.address);
    if (url.scheme() != u"http" && url.scheme() != u"https") {
        QFile file(source.address);
        if (!file.open(QIODevice::ReadOnly)) {
            failed(source, file.errorString());
            return;
        }
        if (file.size() > MaxAnswerBytes) {
            failed(source, QStringLiteral("it is larger than %1 MB").arg(MaxAnswerBytes / (1024 * 1024)));
            return;
        }
        QString error;
        if (!accept(source, {file.read(MaxAnswerBytes)}, false, &error))
            failed(source, error);
        return;
    }

    const QString password = source.user.isEmpty() ? QString() : Secrets::lookup(source.address, source.user);
    const QString refusal = followRefusal(source, !password.isEmpty());
    if (!refusal.isEmpty()) {
        failed(source, refusal);
        return;
    }
    QNetworkRequest request = Dav::request(url, source.user, password);
    QNetworkReply *reply;
    if (isCalDav(url)) {
        const QDateTime now = Clock::now();
        request.setRawHeader("Depth", "1");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml; charset=utf-8"));
        reply = m_network->sendCustomRequest(request, "REPORT", calendarQuery(now.addSecs(-3600), now.addDays(DaysAhead)));
    } else {
        reply = m_network->get(request);
    }
    Dav::guard(reply, !source.user.isEmpty());
    connect(reply, &QNetworkReply::finished, this, [this, source, reply] { finished(source, reply); });
}

void FollowedCalendars::finished(const Source &source, QNetworkReply *reply)
{
    reply->deleteLater();
    const Dav::Answer answer = Dav::answerOf(reply);
    if (!answer.transported()) {
        failed(source, answer.failure);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failed(source, reply->errorString());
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
    if (!accept(source, texts, false, &error))
        failed(source, error);
}

bool FollowedCalendars::accept(const Source &source, const QList<QByteArray> &texts, bool fromCache, QString *error)
{
    const QDateTime now = Clock::now();
    const QDateTime from(now.date(), QTime(0, 0));
    const QDateTime to = from.addDays(DaysAhead + 1);
    QList<FollowedEvent> events;
    for (const QByteArray &text : texts) {
        if (!readEvents(text, nameFrom(source.address), from, to, &events, error))
            return false;
    }
    State &state = m_states[source.address];
    state.events = events;
    if (!fromCache) {
        state.fresh = true;
        state.reported = false;
        QJsonArray array;
        for (const QByteArray &text : texts)
            array.append(QString::fromUtf8(text));
        QDir().mkpath(cacheFolder());
        QSaveFile cache(cacheFile(source));
        if (cache.open(QIODevice::WriteOnly)) {
            cache.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
            cache.commit();
        }
    }
    emit updated();
    return true;
}

void FollowedCalendars::failed(const Source &source, const QString &reason)
{
    State &state = m_states[source.address];
    if (!state.fresh && state.events.isEmpty()) {
        // Offline: the last good copy stands in until the source answers again.
        QFile cache(cacheFile(source));
        if (cache.open(QIODevice::ReadOnly)) {
            QList<QByteArray> texts;
            for (const QJsonValue &v : QJsonDocument::fromJson(cache.read(4 * MaxAnswerBytes)).array())
                texts.append(v.toString().toUtf8());
            QString ignored;
            accept(source, texts, true, &ignored);
        }
    }
    State &after = m_states[source.address];
    if (!after.reported) {
        after.reported = true;
        emit unreachable(QStringLiteral("I cannot read the calendar %1: %2. I will try again.").arg(nameFrom(source.address), reason));
    }
    if (!m_retry->isActive())
        m_retry->start();
}

QList<FollowedEvent> FollowedCalendars::dueAt(const QDateTime &minute) const
{
    const QDateTime at(minute.date(), QTime(minute.time().hour(), minute.time().minute()));
    QList<FollowedEvent> due;
    for (const State &s : m_states) {
        for (const FollowedEvent &e : s.events) {
            if (e.at == at)
                due.append(e);
        }
    }
    return due;
}

QList<FollowedEvent> FollowedCalendars::onDay(const QDate &day) const
{
    QList<FollowedEvent> found;
    for (const State &s : m_states) {
        for (const FollowedEvent &e : s.events) {
            if (e.at.date() == day)
                found.append(e);
        }
    }
    std::sort(found.begin(), found.end(), [](const FollowedEvent &a, const FollowedEvent &b) { return a.at < b.at; });
    return found;
}

} // namespace Calendars
