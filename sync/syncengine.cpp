/*
 * Carries out one two-way exchange between the local alarm data file and a CalDAV collection, and
 * turns the saved sync state into status and summary text. Exchange::run takes a lock file and
 * loads the State. It then runs replay, pull and push in that order, stops at the first step that
 * fails, and saves the state whether the steps succeeded or not. Changes bound for the server and
 * changes bound for data.ini both go into the State's journal before they are made, so a run that
 * is cut short resumes them next time. Ties link a local key and value to an event's href, UID,
 * ETag and text; events that cannot become records are kept as foreign and followed read-only.
 */
#include "sync/syncengine.h"

#include "calendars/davrequest.h"
#include "calendars/following.h"
#include "calendars/import.h"
#include "calendars/mapping.h"
#include "calendars/secrets.h"
#include "settings/clock.h"
#include "store/profile.h"
#include "store/saverules.h"
#include "store/scan.h"
#include "sync/syncstate.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace Sync {

namespace {

// A change sent to the event a record is tied to, only over the version last seen of it.
Pending toTiedEvent(Pending::Kind kind, const Tie &t, const QString &key, const QString &value)
{
    // Only the tie's uid, href and ETag are carried over; with ifMatch set, the server answers 412
    // when the event changed after that ETag was seen, and carryOut treats that as a conflict.
    Pending p;
    p.kind = kind;
    p.key = key;
    p.value = value;
    p.uid = t.uid;
    p.href = t.href;
    p.ifMatch = t.etag;
    return p;
}

// More events than this in one collection are refused: no person's calendar comes near it.
constexpr int MaxEvents = 20000;
// Events asked for in one calendar-multiget.
constexpr int FetchBatch = 50;
// The state is written after this many exchanges with the server, and at the end: a crash
// in between only repeats exchanges, which are harmless to repeat.
constexpr int SaveEvery = 25;
// Answers to a write that repeating it would not change.
bool refusedForGood(int status)
{
    // 412 and 404 are not listed because carryOut handles them by reading the event again; any
    // other status that is not listed here ends the exchange as a failure, to be tried on the next
    // run.
    return status == 400 || status == 403 || status == 405 || status == 409 || status == 413 || status == 415;
}

// How far a repeating record may have moved on by its repeat and still be known as itself.
constexpr int MaxRepeatSteps = 20000;
// A title longer than this is no appointment to be read out; the event is followed read-only.
constexpr int MaxMessage = 2000;

// The key encodes a minute and a date; an invalid QDateTime comes back for a key that Due::fromKey
// cannot read.
QDateTime timeOf(const QString &key)
{
    const auto due = Alarms::Due::fromKey(key);
    return due ? QDateTime(due->date, QTime(due->hour, due->minute)) : QDateTime();
}

// Empty when the key and value do not form a record, so a text naming such an appointment shows
// empty quotes.
QString messageOf(const QString &key, const QString &value)
{
    const auto r = Alarms::AlarmRecord::fromKeyValue(key, value);
    return r ? r->message : QString();
}

// A key due at 07:05 gives "07:05 on " followed by day/month/year; an unreadable key gives an
// empty string.
QString shown(const QString &key)
{
    return timeOf(key).toString(QStringLiteral("HH:mm 'on' dd/MM/yyyy"));
}

// Alarms::Nothing stands for an absent record, both in writes and as the default of lookups, so it
// counts as no appointment, as an empty value does.
bool isLive(const QString &value)
{
    return !value.isEmpty() && value != Alarms::Nothing;
}

// exchange() builds a fresh Exchange for each run, and the members below carry what one step
// leaves for the next.
class Exchange {
public:
    Exchange(const QString &dataFile, const QString &stateFile) : m_dataFile(dataFile), m_stateFile(stateFile) {}
    // Errors are not thrown: the first one goes into m_report.error and the steps stop.
    Report run();

private:
    // The server.
    Calendars::Dav::Answer send(const QByteArray &verb, const QString &href, const QByteArray &body,
                                const QList<std::pair<QByteArray, QByteArray>> &headers);
    // An href here is already a decoded path (see pathOf); an empty one means the collection
    // itself.
    QUrl urlOf(const QString &href) const;
    // The path of an href of the collection, decoded; empty for one outside it.
    QString pathOf(const QString &href) const;
    // Always returns false, so a caller can end a step with return failed(...).
    bool failed(const Calendars::Dav::Answer &answer, const QString &what);
    // Parses a 207 body and refuses one with more than MaxEvents responses.
    bool multistatus(const Calendars::Dav::Answer &answer, Calendars::Dav::Multistatus *out, const QString &what);

    // The steps.
    bool replay();
    // Lists the server's changes, fetches them and decides them against data.ini and the ties.
    bool pull();
    // Queues local changes in the journal and sends them.
    bool push();
    bool carryOut(const Pending &p);
    bool applyAll(QList<Pending> ops);
    void keepBoth(int tie, const QString &localKey, const QString &localValue, const QByteArray &serverIcs,
                  const QString &serverEtag);
    bool runJournal();
    void serverWinsOverDelete(int tie, const QByteArray &serverIcs, const QString &serverEtag);
    void readLocal();
    QString freeMinuteAfter(const QString &key, const QString &besides) const;
    bool occupied(const QString &key, int besidesTie) const;
    void refuse(const Pending &p, int status);
    bool saveState();
    void written();

    QString m_dataFile, m_stateFile;
    State m_state;
    Report m_report;
    // Always ends in a slash (see run), so pathOf can tell that an href sits directly inside it.
    QUrl m_collection;
    // Empty when no user name is set.
    QString m_password;
    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, QString> m_local;     // data.ini: key -> live value
    QList<Pending> m_applied;            // server changes for data.ini decided by the step under way
    QSet<QString> m_planned;             // keys the server's changes decided so far write
    // Writes answered so far, counted by written().
    int m_writes = 0;
    // Negative means never; run() sets it from an environment variable.
    int m_killAfter = -1;
    // Taken once per run, so every step judges past and future by the same instant.
    QDateTime m_now;
};

// Blocks on a local event loop until the reply finishes, so the steps run in plain sequence; the
// reply is deleted here and only the Answer built from it is returned.
Calendars::Dav::Answer Exchange::send(const QByteArray &verb, const QString &href, const QByteArray &body,
                                      const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request = Calendars::Dav::request(urlOf(href), m_state.user, m_password);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network->sendCustomRequest(request, verb, body);
    Calendars::Dav::guard(reply, !m_state.user.isEmpty());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Without this check, a reply that finished before the connect would leave exec() waiting for
    // a signal that has already been sent.
    if (!reply->isFinished())
        loop.exec();
    const Calendars::Dav::Answer answer = Calendars::Dav::answerOf(reply);
    delete reply;
    return answer;
}

QUrl Exchange::urlOf(const QString &href) const
{
    if (href.isEmpty())
        return m_collection;
    QUrl url = m_collection;
    // Replaces only the path of the collection URL and keeps the rest of it; the href is taken as
    // decoded text.
    url.setPath(href, QUrl::DecodedMode);
    return url;
}

QString Exchange::pathOf(const QString &href) const
{
    // A relative href is resolved against the collection first: with the collection at /cal/home/,
    // "a%20b.ics" gives /cal/home/a b.ics.
    const QUrl url = m_collection.resolved(QUrl(href));
    if (!Calendars::Dav::sameOrigin(url, m_collection))
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    const QString base = m_collection.path(QUrl::FullyDecoded);
    // Rejects the collection itself (same length), anything outside it, and anything in a deeper
    // folder: /cal/home/x/y.ics has a slash after the base and gives an empty path.
    if (!path.startsWith(base) || path.size() == base.size() || path.mid(base.size()).contains(u'/'))
        return {};
    return path;
}

bool Exchange::failed(const Calendars::Dav::Answer &answer, const QString &what)
{
    // A transport failure has no meaningful status, so it is tested before any status code is.
    if (!answer.transported())
        m_report.error = QStringLiteral("I cannot reach the calendar server: %1.").arg(answer.failure);
    else if (answer.status == 401)
        m_report.error = QStringLiteral("The calendar server did not accept the user name or password.");
    else if (answer.status == 403)
        m_report.error = QStringLiteral("The calendar server does not allow %1.").arg(what);
    else if (answer.status == 404)
        m_report.error = QStringLiteral("There is no calendar at %1.").arg(m_state.address);
    else
        m_report.error = QStringLiteral("The calendar server failed %1 (status %2).").arg(what).arg(answer.status);
    return false;
}

bool Exchange::multistatus(const Calendars::Dav::Answer &answer, Calendars::Dav::Multistatus *out, const QString &what)
{
    QString error;
    if (!Calendars::Dav::readMultistatus(answer.body, out, &error)) {
        m_report.error = QStringLiteral("The calendar server's answer to %1 cannot be used: %2.").arg(what, error);
        return false;
    }
    // The cap counts every response, those for deleted events included.
    if (out->responses.size() > MaxEvents) {
        m_report.error = QStringLiteral("The calendar holds more than %1 events, which is more than I keep.").arg(MaxEvents);
        return false;
    }
    return true;
}

void Exchange::readLocal()
{
    // Rebuilt from scratch on each call, so it shows data.ini as it stands now, after any
    // applyAll.
    m_local.clear();
    if (!QFile::exists(m_dataFile))
        return;
    // When a key appears more than once, the first record scanned wins.
    for (const Alarms::AlarmRecord &r : Alarms::scan(m_dataFile, 10).records) {
        if (!m_local.contains(r.key))
            m_local.insert(r.key, r.value());
    }
}

bool Exchange::saveState()
{
    // The error names only the file; why it could not be written is not reported.
    if (save(m_stateFile, m_state))
        return true;
    m_report.error = QStringLiteral("%1 cannot be written.").arg(m_stateFile);
    return false;
}

// The server will never take this change as it stands (a malformed request, one it forbids, one
// too large): it is noted and told once, and the rest goes on. The appointment is tried again
// once it changes here.
void Exchange::refuse(const Pending &p, int status)
{
    const bool deleting = p.kind == Pending::Delete;
    const QString text = (deleting ? QStringLiteral("The calendar server refused to delete \"%1\" (status %2), so it stays there.")
                                   : QStringLiteral("The calendar server refused \"%1\" (status %2), so it stays on this computer only."))
                             .arg(messageOf(p.key, p.value))
                             .arg(status);
    // A refused delete is stored with Alarms::Nothing, which matches the record being absent, so
    // isRefused keeps skipping it while the record stays deleted; push drops a refusal as soon as
    // data.ini no longer shows that value.
    m_state.refused.append({p.key, deleting ? Alarms::Nothing : p.value, text});
    m_report.refused.append(text);
}

// Counts a write the server answered; a test asks to be killed after some of them, to show
// that what the journal holds is neither lost nor sent twice.
void Exchange::written()
{
    // With m_killAfter at 3, the third answered write raises SIGKILL before runJournal removes the
    // entry and saves, so the next run has to carry it out again; with 0, the first write does.
    if (m_killAfter >= 0 && ++m_writes >= m_killAfter)
        std::raise(SIGKILL);
}

QString Exchange::freeMinuteAfter(const QString &key, const QString &besides) const
{
    QDateTime at = timeOf(key);
    // Walks forward one minute at a time for at most a day (1440 tries) and skips besides and any
    // occupied key. If 09:01 and 09:02 are taken, a key at 09:00 gives 09:03's key; the walk
    // crosses midnight into the next date. It returns empty when every minute was taken.
    for (int i = 0; i < 24 * 60; ++i) {
        at = at.addSecs(60);
        const QString candidate = Alarms::Due{at.time().hour(), at.time().minute(), at.date()}.key();
        // -1 excludes no tie, so a candidate minute held by any tie counts as taken.
        if (candidate != besides && !occupied(candidate, -1))
            return candidate;
    }
    return {};
}

// Whether an appointment other than the one of tie besidesTie stands at key: in data.ini, tied
// to an event, or put there by a change of the server's decided on in this exchange.
bool Exchange::occupied(const QString &key, int besidesTie) const
{
    // A key planned by an earlier decision of this exchange counts as taken even before data.ini
    // holds it.
    if (isLive(m_local.value(key)) || m_planned.contains(key))
        return true;
    // besidesTie lets a tie that is being moved ignore its own key.
    const int t = m_state.tieByKey(key);
    if (t >= 0 && t != besidesTie)
        return true;
    // m_applied holds decisions of keepBoth and serverWinsOverDelete that are not written yet.
    for (const Pending &p : m_applied) {
        for (const Pending::Write &w : p.writes) {
            if (w.key == key && isLive(w.value))
                return true;
        }
    }
    return false;
}

Report Exchange::run()
{
    // A lock file beside the state file keeps two exchanges from working on the same state at
    // once.
    QLockFile lock(m_stateFile + QStringLiteral(".run"));
    lock.setStaleLockTime(0);
    // tryLock(0) returns at once instead of waiting, and the caller sees busy set.
    if (!lock.tryLock(0)) {
        m_report.busy = true;
        m_report.error = QStringLiteral("Another exchange with the calendar server is under way.");
        return m_report;
    }
    QString error;
    if (!load(m_stateFile, &m_state, &error)) {
        m_report.error = error;
        return m_report;
    }
    if (!m_state.configured()) {
        m_report.error = QStringLiteral("No calendar server is set up: vocadia sync ADDRESS sets one.");
        return m_report;
    }
    m_report.configured = true;
    m_report.everyMinutes = m_state.everyMinutes;
    m_now = Clock::now();
    m_collection = QUrl(m_state.address);
    // A trailing slash makes the address a folder for resolving and for pathOf: .../cal becomes
    // .../cal/.
    if (!m_collection.path().endsWith(u'/'))
        m_collection.setPath(m_collection.path() + u'/');
    // No user name means no credentials at all; otherwise the password is looked up by address and
    // user.
    m_password = m_state.user.isEmpty() ? QString() : Calendars::Secrets::lookup(m_state.address, m_state.user);
    // The read-only list is filled before the refusal check, so a refused run still reports the
    // events it follows; it is cleared and refilled after the steps.
    for (const Foreign &f : m_state.foreign)
        m_report.readOnlyEvents.append(f.ics);
    const QString refusal = Calendars::followRefusal({m_state.address, m_state.user}, !m_password.isEmpty());
    if (!refusal.isEmpty()) {
        m_report.error = refusal;
        return m_report;
    }
    m_report.readOnlyEvents.clear();
    bool ok = false;
    // qEnvironmentVariableIntValue sets ok to false when the variable is unset or not a number,
    // and killing then stays off.
    m_killAfter = qEnvironmentVariableIntValue("VOCADIA_SYNC_KILL_AFTER", &ok);
    if (!ok)
        m_killAfter = -1;

    // The network manager lives on this stack frame, and m_network points to it only while the
    // steps run.
    QNetworkAccessManager network;
    m_network = &network;
    // && stops at the first step that fails; that step has already put its cause in
    // m_report.error.
    const bool done = replay() && pull() && push();
    m_state.lastError = done ? QString() : m_report.error;
    if (done)
        m_state.lastExchange = Clock::now();
    for (const Foreign &f : m_state.foreign)
        m_report.readOnlyEvents.append(f.ics);
    // The state is saved after a failure too, to keep the journal, lastError and any progress; if
    // saving fails, the report is returned before ok is set.
    if (!saveState())
        return m_report;
    m_report.ok = done;
    return m_report;
}

bool Exchange::replay()
{
    // Only a journal left by a run that was cut short needs a replay.
    if (m_state.journal.isEmpty())
        return true;
    readLocal();
    // A copy is iterated because the journal itself is edited below.
    const QList<Pending> journal = m_state.journal;
    QList<Pending> applies;
    for (const Pending &p : journal) {
        // Apply entries hold writes to data.ini that were already decided; they are done in one
        // batch before any server exchange the journal holds.
        if (p.kind == Pending::Apply)
            applies.append(p);
    }
    if (!applies.isEmpty()) {
        // They are taken out before applyAll because applyAll appends its ops to the journal
        // again; without this removal each one would appear twice.
        m_state.journal.removeIf([](const Pending &p) { return p.kind == Pending::Apply; });
        if (!applyAll(applies))
            return false;
    }
    return runJournal();
}

// Makes the journal's exchanges with the server one by one, then writes into data.ini what
// the conflicts among them decided.
bool Exchange::runJournal()
{
    int count = 0;
    while (!m_state.journal.isEmpty()) {
        // Checked only between exchanges, never during one.
        if (QThread::currentThread()->isInterruptionRequested()) {
            // The program ends: what is left waits in the journal for the next exchange.
            m_report.error = QStringLiteral("The exchange was stopped.");
            saveState();
            return false;
        }
        // The first entry is removed only after carryOut succeeds, so a failure or a crash leaves
        // it first in line for the next run.
        if (!carryOut(m_state.journal.first()))
            return false;
        m_state.journal.removeFirst();
        // With 60 entries the state is saved after the 25th and the 50th, and once more at the
        // end.
        if (++count % SaveEvery == 0 && !saveState())
            return false;
    }
    // keepBoth and serverWinsOverDelete, reached from carryOut, queue their writes in m_applied;
    // they are applied once the journal is empty.
    if (!m_applied.isEmpty()) {
        const QList<Pending> applied = m_applied;
        m_applied.clear();
        if (!applyAll(applied))
            return false;
    }
    return saveState();
}

// Writes the server's changes into data.ini: journaled first, then made in one replacement of
// the file where each record is still as it was seen, then the ties follow.
bool Exchange::applyAll(QList<Pending> ops)
{
    if (ops.isEmpty())
        return true;
    // The ops are journaled and saved before data.ini is touched, so a crash between the two is
    // repeated by replay.
    m_state.journal.append(ops);
    if (!saveState())
        return false;
    QList<Profile::Change> changes;
    for (const Pending &p : ops) {
        for (const Pending::Write &w : p.writes)
            changes.append({w.key, w.expected, w.value});
    }
    QStringList refused;
    if (!changes.isEmpty() && !Profile::writeWhereUnchanged(m_dataFile, Alarms::Section, changes, Alarms::Nothing, &refused)) {
        m_report.error = QStringLiteral("Your data file cannot be written, so the calendar server's changes wait.");
        return false;
    }
    const QSet<QString> refusedKeys(refused.begin(), refused.end());
    for (const Pending &p : ops) {
        // Ties move all or nothing: if any write of an op was refused, its tie stays where it was.
        bool whole = true;
        for (const Pending::Write &w : p.writes)
            whole = whole && !refusedKeys.contains(w.key);
        const int tie = m_state.tieByHref(p.href);
        if (!whole) {
            // Changed here this very moment: the next exchange looks at the event again.
            if (tie >= 0)
                m_state.ties[tie].etag.clear();
            continue;
        }
        // An empty key marks a removal, and the tie is dropped.
        if (p.key.isEmpty()) {
            if (tie >= 0)
                m_state.ties.removeAt(tie);
        } else {
            const Tie t{p.key, p.value, p.uid, p.href, p.etag, p.ics};
            if (tie >= 0)
                m_state.ties[tie] = t;
            else
                m_state.ties.append(t);
        }
        // m_local is kept in step with the file, so later decisions in the same run see the new
        // records.
        for (const Pending::Write &w : p.writes) {
            if (isLive(w.value))
                m_local.insert(w.key, w.value);
            else
                m_local.remove(w.key);
        }
    }
    // Every Apply entry is dropped at once, whether its writes went through or were refused.
    m_state.journal.removeIf([](const Pending &p) { return p.kind == Pending::Apply; });
    return saveState();
}

bool Exchange::pull()
{
    namespace Dav = Calendars::Dav;
    QHash<QString, QString> changed;   // path -> etag
    QSet<QString> deleted;
    QString token;
    bool truncated = false;   // the server listed only part of the collection (507)

    // The sync-collection REPORT with Depth 0; an empty token asks for the whole collection.
    const auto syncReport = [&](const QString &from, Dav::Answer *answer) {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>"
            + from.toHtmlEscaped().toUtf8() + "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>\n";
        *answer = send("REPORT", {}, body, {{"Depth", "0"}, {"Content-Type", "application/xml; charset=utf-8"}});
    };
    const auto take = [&](const Dav::Multistatus &ms) {
        for (const Dav::Response &r : ms.responses) {
            // A 507 in any response marks the listing as partial; responses outside the collection
            // are then skipped.
            truncated = truncated || r.status == 507;
            const QString path = pathOf(r.href);
            if (path.isEmpty())
                continue;
            if (r.status == 404)
                deleted.insert(path);
            else if (!r.etag.isEmpty())
                changed.insert(path, r.etag);
        }
    };

    Dav::Answer answer;
    // With a stored token, only the changes made since that token are listed.
    if (!m_state.syncToken.isEmpty()) {
        syncReport(m_state.syncToken, &answer);
        if (!answer.transported())
            return failed(answer, QStringLiteral("to list its changes"));
        if (answer.status == 207) {
            Dav::Multistatus ms;
            if (!multistatus(answer, &ms, QStringLiteral("the list of changes")))
                return false;
            take(ms);
            token = ms.syncToken;
        } else if (answer.status == 401) {
            // A 401 ends the run; the empty what is never used, because failed's text for 401 does
            // not include it.
            return failed(answer, {});
        }
        // Any other answer: the token is no longer good, so everything is listed afresh.
    }
    // token stays empty when no token was stored, when the server did not answer 207 to it, or
    // when its 207 carried no new token.
    if (token.isEmpty()) {
        // Whatever a failed incremental listing gathered is thrown away before the full listing.
        changed.clear();
        deleted.clear();
        syncReport(QString(), &answer);
        if (!answer.transported() || answer.status == 401)
            return failed(answer, QStringLiteral("to list its events"));
        Dav::Multistatus ms;
        if (answer.status == 207) {
            if (!multistatus(answer, &ms, QStringLiteral("the list of events")))
                return false;
            token = ms.syncToken;
        } else {
            // No sync-collection: the ETags of all events are compared with the known ones.
            answer = send("PROPFIND", {},
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>\n",
                          {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
            // PROPFIND at Depth 1 lists the collection and its members, and pathOf drops the
            // collection's own entry. The token stays empty, so the next run lists everything
            // again.
            if (!answer.transported() || answer.status != 207)
                return failed(answer, QStringLiteral("to list its events"));
            if (!multistatus(answer, &ms, QStringLiteral("the list of events")))
                return false;
        }
        take(ms);
        // What a list cut short leaves out may still be there: nothing is taken as deleted.
        for (const Tie &t : m_state.ties) {
            if (!changed.contains(t.href) && !truncated)
                deleted.insert(t.href);
        }
        for (const Foreign &f : m_state.foreign) {
            if (!changed.contains(f.href) && !truncated)
                deleted.insert(f.href);
        }
    }
    // Known versions need no fetch.
    for (auto it = changed.begin(); it != changed.end();) {
        // A tie with ETag "7" that is listed again with "7" is dropped from the list here; listed
        // with "8", it is fetched.
        const int t = m_state.tieByHref(it.key());
        const int f = m_state.foreignByHref(it.key());
        if ((t >= 0 && m_state.ties[t].etag == it.value()) || (f >= 0 && m_state.foreign[f].etag == it.value()))
            it = changed.erase(it);
        else
            ++it;
    }
    // An event whose version is not known (its change could not be written here) is read
    // again: a list of the changes since the last token would not name it.
    for (const Tie &t : std::as_const(m_state.ties)) {
        // These paths enter with an empty ETag, and a fetch answer without an ETag keeps it empty.
        if (t.etag.isEmpty() && !changed.contains(t.href) && !deleted.contains(t.href))
            changed.insert(t.href, QString());
    }

    // The changed events' texts, fifty at a time.
    QHash<QString, std::pair<QString, QByteArray>> fetched;   // path -> etag, text
    const QStringList paths = changed.keys();
    // 120 paths make three REPORTs, of 50, 50 and 20.
    for (qsizetype at = 0; at < paths.size(); at += FetchBatch) {
        QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                          "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
        // Each path is percent-encoded with its slashes kept, then XML-escaped.
        for (const QString &path : paths.mid(at, FetchBatch))
            body += "<d:href>" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")).toHtmlEscaped().toLatin1() + "</d:href>";
        body += "</c:calendar-multiget>\n";
        answer = send("REPORT", {}, body, {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}});
        // Anything but 207 ends the run before any local change is made, and the stored token is
        // used again next time.
        if (!answer.transported() || answer.status != 207)
            return failed(answer, QStringLiteral("to send its events"));
        Dav::Multistatus ms;
        if (!multistatus(answer, &ms, QStringLiteral("the events asked for")))
            return false;
        for (const Dav::Response &r : ms.responses) {
            const QString path = pathOf(r.href);
            // Responses for paths that were not asked for are skipped.
            if (path.isEmpty() || !changed.contains(path))
                continue;
            // A fetched response without an ETag keeps the one the listing gave.
            if (r.status == 404)
                deleted.insert(path);
            else if (r.hasCalendarData)
                fetched.insert(path, {r.etag.isEmpty() ? changed.value(path) : r.etag, r.calendarData});
        }
    }

    // data.ini is read only now, after the network calls, so the decisions use its latest state.
    readLocal();
    QList<Pending> ops;
    // Builds an Apply op that carries the tie's ETag and text. key and value are what the tie
    // holds after the op, and an empty key means the tie goes.
    const auto tieApply = [&](const Tie &t, QList<Pending::Write> writes, const QString &key, const QString &value) {
        Pending p;
        p.kind = Pending::Apply;
        p.key = key;
        p.value = value;
        p.uid = t.uid;
        p.href = t.href;
        p.etag = t.etag;
        p.ics = t.ics;
        p.writes = std::move(writes);
        ops.append(p);
    };
    // Replaces any entry for the path, so each href is listed as foreign once at most.
    const auto makeForeign = [&](const QString &path, const QString &etag, const QString &uid, const QString &reason, const QByteArray &ics) {
        const int f = m_state.foreignByHref(path);
        const Foreign entry{path, etag, uid, reason, ics};
        if (f >= 0)
            m_state.foreign[f] = entry;
        else
            m_state.foreign.append(entry);
    };

    for (const QString &path : std::as_const(deleted)) {
        // A path that was both deleted and fetched counts as present: the fetched text wins.
        if (fetched.contains(path))
            continue;
        const int f = m_state.foreignByHref(path);
        if (f >= 0)
            m_state.foreign.removeAt(f);
        const int t = m_state.tieByHref(path);
        if (t < 0)
            continue;
        const Tie tie = m_state.ties[t];
        // The record is removed here only while it still holds the value the tie last agreed on; a
        // message edited here since then makes the two differ.
        if (m_local.value(tie.key, Alarms::Nothing) == tie.value) {
            // The write expects tie.value and leaves Nothing; the empty key and value drop the tie
            // when the op is applied.
            tieApply(tie, {{tie.key, tie.value, Alarms::Nothing}}, {}, {});
            ++m_report.removedHere;
        } else {
            // Changed here meanwhile: kept, and sent again as a new event.
            m_state.ties.removeAt(t);
            // Dropping the tie makes push see the record as untied and send it as a new event.
            if (isLive(m_local.value(tie.key)))
                m_report.conflicts.append(
                    QStringLiteral("\"%1\" was deleted on the calendar server but changed here, so I kept it and sent it again.")
                        .arg(messageOf(tie.key, m_local.value(tie.key))));
        }
    }

    m_planned.clear();
    for (auto it = fetched.cbegin(); it != fetched.cend(); ++it) {
        const QString &path = it.key();
        const QString &etag = it.value().first;
        const QByteArray &ics = it.value().second;
        const int t = m_state.tieByHref(path);
        if (t >= 0) {
            Tie tie = m_state.ties[t];
            const QDateTime tieTime = timeOf(tie.key);
            // The event is mapped from the earlier of now and the tie's time, so a repeat does not
            // skip past the occurrence the tie holds; a tie time later than now, or an invalid
            // one, gives now.
            const Mapped m = mapEvent(ics, qMin(m_now, tieTime.isValid() ? tieTime : m_now));
            const QString localValue = m_local.value(tie.key, Alarms::Nothing);
            const bool changedHere = localValue != tie.value;
            // The event can no longer be a record: it becomes foreign, and the local record goes
            // too unless it was changed here.
            if (!m.record) {
                makeForeign(path, etag, m.uid, m.reason, ics);
                if (!changedHere) {
                    tieApply(tie, {{tie.key, tie.value, Alarms::Nothing}}, {}, {});
                    ++m_report.removedHere;
                } else {
                    m_state.ties.removeAt(t);
                }
                continue;
            }
            const QString serverKey = m.record->key, serverValue = m.record->value();
            tie.etag = etag;
            tie.ics = ics;
            // Same minute and value: only the ETag and the text are updated.
            if (serverKey == tie.key && serverValue == tie.value) {
                m_state.ties[t] = tie;
                continue;
            }
            if (changedHere) {
                m_state.ties[t] = tie;
                keepBoth(t, tie.key, localValue, ics, etag);
                continue;
            }
            // The server moved the event onto a minute that another appointment holds. The event
            // is then followed read-only, and its old local record and its tie are removed.
            if (serverKey != tie.key && occupied(serverKey, t)) {
                makeForeign(path, etag, m.uid, QStringLiteral("its minute already holds another appointment"), ics);
                tieApply(tie, {{tie.key, tie.value, Alarms::Nothing}}, {}, {});
                continue;
            }
            // A move writes two records: the old key is cleared and the new key is set, expecting
            // whatever stands at the new key now.
            QList<Pending::Write> writes;
            if (serverKey != tie.key)
                writes.append({tie.key, tie.value, Alarms::Nothing});
            writes.append({serverKey, m_local.value(serverKey, Alarms::Nothing), serverValue});
            // m_planned keeps a later event in this loop from landing on the same minute.
            m_planned.insert(serverKey);
            tieApply(tie, writes, serverKey, serverValue);
            ++m_report.received;
            continue;
        }

        // An event with no tie is mapped from now, so a repeat takes its next occurrence.
        const Mapped m = mapEvent(ics, m_now);
        const int f = m_state.foreignByHref(path);
        if (!m.record) {
            makeForeign(path, etag, m.uid, m.reason, ics);
            continue;
        }
        // Any earlier foreign entry is removed; it is added again below if the minute is taken.
        if (f >= 0)
            m_state.foreign.removeAt(f);
        const QString serverKey = m.record->key, serverValue = m.record->value();
        const Tie tie{serverKey, serverValue, m.uid, path, etag, ics};
        const QString localValue = m_local.value(serverKey, Alarms::Nothing);
        // Local "Take  pills" and a server event "Take pills" at the same minute simplify alike,
        // so they are tied without any write. A different message, a planned key or a key that is
        // already tied makes the event foreign.
        if (isLive(localValue) || m_planned.contains(serverKey) || m_state.tieByKey(serverKey) >= 0) {
            // First meeting of the two sides: the same minute and message are one appointment.
            if (m_state.tieByKey(serverKey) < 0 && !m_planned.contains(serverKey)
                && messageOf(serverKey, localValue).simplified() == m.record->message.simplified()) {
                m_state.ties.append(tie);
            } else {
                makeForeign(path, etag, m.uid, QStringLiteral("its minute already holds another appointment"), ics);
            }
            continue;
        }
        m_planned.insert(serverKey);
        // A new appointment: the write expects no record at the key.
        tieApply(tie, {{serverKey, Alarms::Nothing, serverValue}}, serverKey, serverValue);
        ++m_report.received;
    }
    // Conflict decisions queued by keepBoth go into the same batch.
    ops.append(m_applied);
    m_applied.clear();
    m_planned.clear();
    if (!applyAll(ops))
        return false;
    // A changed event the server did not send is asked for again from the same token.
    const bool allRead = std::all_of(paths.cbegin(), paths.cend(), [&](const QString &path) {
        return fetched.contains(path) || deleted.contains(path);
    });
    // If a changed path came back neither fetched nor deleted, the old token is kept, so the next
    // run lists that path again.
    if (allRead)
        m_state.syncToken = token;
    return saveState();
}

// The event changed on both sides. The server's version takes the record's place; the local
// version stays as an appointment of its own, its message marked, at its own minute or, where
// the server's version now stands, the next free minute.
void Exchange::keepBoth(int t, const QString &localKey, const QString &localValue, const QByteArray &serverIcs,
                        const QString &serverEtag)
{
    // The tie at index t already holds the server's new ETag and text: pull sets them before the
    // call, and carryOut sets them through tieUp.
    const Tie tie = m_state.ties[t];
    // A local delete against a server change is handled as the server winning.
    if (!isLive(localValue)) {
        serverWinsOverDelete(t, serverIcs, serverEtag);
        return;
    }
    const auto local = Alarms::AlarmRecord::fromKeyValue(localKey, localValue);
    // Mapped from the earlier of now and the local time, as in pull.
    const Mapped m = mapEvent(serverIcs, qMin(m_now, timeOf(localKey)));
    Pending p;
    p.kind = Pending::Apply;
    p.uid = tie.uid;
    p.href = tie.href;
    p.etag = serverEtag;
    p.ics = serverIcs;
    QString copyKey = localKey;
    // copyKey is where the local version goes: its own minute, unless the server's version takes
    // that same minute, and then the first free minute after it, such as 08:01 after 08:00.
    if (m.record && m.record->key == localKey)
        copyKey = freeMinuteAfter(localKey, localKey);
    QString copyValue;
    // The copy keeps the local code and early warning and has ConflictMark appended to its
    // message; when no free minute was found, the copy falls back to the local key.
    if (local) {
        copyValue = Alarms::composeValue(local->code, local->message + ConflictMark, local->earlyWarning);
        if (copyKey.isEmpty())
            copyKey = localKey;
    }
    if (m.record && m.record->key != localKey && occupied(m.record->key, t)) {
        // Where the server's version now stands another appointment of this calendar stands:
        // that one stays, and the server's version is followed read-only.
        p.writes.append({localKey, localValue, copyValue});
        m_state.foreign.append({tie.href, serverEtag, m.uid, QStringLiteral("its minute already holds another appointment"), serverIcs});
    } else if (m.record) {
        const QString serverKey = m.record->key, serverValue = m.record->value();
        // Same minute: the server's value replaces the local one, and the copy goes to copyKey.
        if (serverKey == localKey) {
            p.writes.append({localKey, localValue, serverValue});
            if (!copyKey.isEmpty() && copyKey != localKey) {
                p.writes.append({copyKey, Alarms::Nothing, copyValue});
                m_planned.insert(copyKey);
            }
        } else {
            // Different minutes: the copy stays at the local key, and the server's value is
            // written at its own key.
            p.writes.append({localKey, localValue, copyValue});
            p.writes.append({serverKey, m_local.value(serverKey, Alarms::Nothing), serverValue});
        }
        m_planned.insert(serverKey);
        // p.key and p.value give the tie its new place; they stay empty in the two read-only
        // branches, so there the tie is dropped when the op is applied.
        p.key = serverKey;
        p.value = serverValue;
    } else {
        // The server's version is no longer one a record holds: it is followed read-only.
        p.writes.append({localKey, localValue, copyValue});
        m_state.foreign.append({tie.href, serverEtag, m.uid, m.reason, serverIcs});
    }
    // Queued, not written: runJournal or pull applies m_applied.
    m_applied.append(p);
    const QString text = QStringLiteral("\"%1\" was changed here and on the calendar server. I kept the server's version, "
                                        "and yours as a new appointment at %2: \"%3\".")
                             .arg(local ? local->message : QString(), shown(copyKey), local ? local->message + ConflictMark : QString());
    m_report.conflicts.append(text);
    // The conflict is also kept in the state, where statusText lists it.
    m_state.conflicts.append({m_now, text});
}

// Deleted here, changed on the server: the server's version comes back.
void Exchange::serverWinsOverDelete(int t, const QByteArray &serverIcs, const QString &serverEtag)
{
    const Tie tie = m_state.ties[t];
    const Mapped m = mapEvent(serverIcs, m_now);
    Pending p;
    p.kind = Pending::Apply;
    p.uid = tie.uid;
    p.href = tie.href;
    p.etag = serverEtag;
    p.ics = serverIcs;
    // The server's version comes back only if its minute is free. Otherwise it is followed
    // read-only, and the op, with no writes and an empty key, just drops the tie.
    if (m.record && !occupied(m.record->key, t)) {
        p.writes.append({m.record->key, Alarms::Nothing, m.record->value()});
        m_planned.insert(m.record->key);
        p.key = m.record->key;
        p.value = m.record->value();
    } else {
        m_state.foreign.append({tie.href, serverEtag, m.uid,
                                m.record ? QStringLiteral("its minute already holds another appointment") : m.reason, serverIcs});
    }
    m_applied.append(p);
    const QString text = QStringLiteral("\"%1\" was deleted here but changed on the calendar server, so I kept the server's version.")
                             .arg(messageOf(tie.key, tie.value));
    m_report.conflicts.append(text);
    m_state.conflicts.append({m_now, text});
}

bool Exchange::push()
{
    readLocal();
    // A refusal holds while the appointment stays as it was refused.
    m_state.refused.removeIf([&](const Refusal &r) { return m_local.value(r.key, Alarms::Nothing) != r.value; });
    QList<Pending> ops;
    QSet<QString> tiedKeys, consumed;
    for (const Tie &t : m_state.ties)
        tiedKeys.insert(t.key);
    // Records not tied to an event, by value: where a repeating record has moved on.
    QHash<QString, QStringList> untiedByValue;
    for (auto it = m_local.cbegin(); it != m_local.cend(); ++it) {
        if (!tiedKeys.contains(it.key()))
            untiedByValue[it.value()].append(it.key());
    }
    // For a repeating record whose tied key is gone, looks for an untied record with the same
    // value at one of its later occurrences. The search stops after MaxRepeatSteps steps or past
    // two years from now, and a one-off record or one with an unknown code never moves.
    const auto movedTo = [&](const Tie &t) -> QString {
        const auto record = Alarms::AlarmRecord::fromKeyValue(t.key, t.value);
        const auto code = record ? Alarms::codeFor(record->code) : std::nullopt;
        const auto due = record ? record->due() : std::nullopt;
        if (!code || !due || code->repeat == Alarms::Repeat::Once)
            return {};
        QStringList candidates = untiedByValue.value(t.value);
        // consumed keeps two ties from claiming the same moved record.
        candidates.removeIf([&](const QString &k) { return consumed.contains(k); });
        if (candidates.isEmpty())
            return {};
        auto next = nextOccurrence(*due, code->repeat);
        for (int step = 0; next && step < MaxRepeatSteps; ++step) {
            const QString key = next->key();
            if (candidates.contains(key))
                return key;
            const QDateTime at(next->date, QTime(next->hour, next->minute));
            if (at > m_now.addYears(2))
                break;
            next = nextOccurrence(*next, code->repeat);
        }
        return {};
    };

    bool rebased = false;
    for (Tie &t : m_state.ties) {
        const QString localValue = m_local.value(t.key, Alarms::Nothing);
        // An unchanged record needs nothing sent.
        if (localValue == t.value)
            continue;
        QString key = t.key, value = localValue;
        // The record is gone from its key: either a repeat moved on, or it was deleted here.
        if (!isLive(localValue)) {
            const QString moved = movedTo(t);
            if (moved.isEmpty()) {
                // A gone record with no later occurrence found, whose time has passed, is not
                // deleted on the server; its tie is marked with an empty key and let go below.
                if (timeOf(t.key) <= m_now) {
                    // Announced and retired: its day has passed, the server keeps it as it was.
                    t.key.clear();
                    rebased = true;
                    continue;
                }
                if (!m_state.isRefused(t.key, Alarms::Nothing))
                    ops.append(toTiedEvent(Pending::Delete, t, t.key, t.value));
                continue;
            }
            consumed.insert(moved);
            key = moved;
            value = t.value;
        }
        const auto record = Alarms::AlarmRecord::fromKeyValue(key, value);
        if (!record)
            continue;
        // The tie's event text is mapped at the record's time; if the event already gives this key
        // and value, nothing is sent.
        const Mapped m = mapEvent(t.ics, timeOf(key));
        if (m.record && m.record->key == key && m.record->value() == value) {
            // The event already says so: a repeat moved on, for one.
            t.key = key;
            t.value = value;
            rebased = true;
            continue;
        }
        if (m_state.isRefused(key, value))
            continue;
        Pending p = toTiedEvent(Pending::Put, t, key, value);
        // The tie's stored event text is edited rather than a new one built, and changedEventText
        // raises its SEQUENCE by one.
        p.ics = changedEventText(t.ics, *record, m_now);
        ops.append(p);
    }
    if (rebased) {
        // Ties of past one-off appointments are let go; the event stays on the server.
        for (qsizetype i = m_state.ties.size() - 1; i >= 0; --i) {
            if (m_state.ties[i].key.isEmpty()) {
                const Tie &t = m_state.ties[i];
                m_state.foreign.append({t.href, t.etag, t.uid, QStringLiteral("it lies in the past"), t.ics});
                m_state.ties.removeAt(i);
            }
        }
    }
    // Untied records that were not claimed as a moved repeat are new appointments.
    QStringList fresh;
    for (auto it = m_local.cbegin(); it != m_local.cend(); ++it) {
        if (!tiedKeys.contains(it.key()) && !consumed.contains(it.key()))
            fresh.append(it.key());
    }
    // Sorted by time, so the journal sends the earliest first.
    std::sort(fresh.begin(), fresh.end(), [](const QString &a, const QString &b) { return timeOf(a) < timeOf(b); });
    const QString base = m_collection.path(QUrl::FullyDecoded);
    for (const QString &key : fresh) {
        const auto record = Alarms::AlarmRecord::fromKeyValue(key, m_local.value(key));
        // A record whose code is unknown is never sent.
        if (!record || !Alarms::codeFor(record->code) || m_state.isRefused(key, m_local.value(key)))
            continue;
        Pending p;
        p.kind = Pending::Put;
        p.key = key;
        p.value = m_local.value(key);
        p.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The href is the collection path plus the UID and .ics, so a PUT repeated after a crash
        // goes to the same path.
        p.href = base + p.uid + QStringLiteral(".ics");
        p.ics = newEventText(*record, p.uid, m_now);
        ops.append(p);
    }
    // Nothing to send: the state is saved only if ties were let go or rebased.
    if (ops.isEmpty())
        return rebased ? saveState() : true;

    // Journaled and saved before any request, so a crash partway through is resumed by replay.
    m_state.journal.append(ops);
    if (!saveState())
        return false;
    return runJournal();
}

// Makes one journaled exchange with the server. Making it again after a crash does no harm:
// a new event goes to a path of its own UID with If-None-Match: *, so a second PUT finds it
// there and takes it as made; a change or a delete carries If-Match.
bool Exchange::carryOut(const Pending &p)
{
    // Records the server's version after a write: the tie takes p's key and value, with the given
    // ETag and text.
    const auto tieUp = [&](const QString &etag, const QByteArray &ics) {
        const int t = m_state.tieByHref(p.href);
        const Tie tie{p.key, p.value, p.uid, p.href, etag, ics};
        if (t >= 0)
            m_state.ties[t] = tie;
        else
            m_state.ties.append(tie);
    };
    // Returns 0 when the GET was not transported; callers treat that like any other failing
    // status.
    const auto fetch = [&](QByteArray *ics, QString *etag) -> int {
        const Calendars::Dav::Answer a = send("GET", p.href, {}, {});
        if (!a.transported())
            return 0;
        *ics = a.body;
        *etag = a.etag;
        return a.status;
    };

    if (p.kind == Pending::Delete) {
        QList<std::pair<QByteArray, QByteArray>> headers;
        // An empty ifMatch sends an unconditional delete.
        if (!p.ifMatch.isEmpty())
            headers.append({"If-Match", p.ifMatch.toUtf8()});
        const Calendars::Dav::Answer a = send("DELETE", p.href, {}, headers);
        if (!a.transported())
            return failed(a, QStringLiteral("to delete an event"));
        // 404 and 410 mean the event is already gone, which counts as done.
        if ((a.status >= 200 && a.status < 300) || a.status == 404 || a.status == 410) {
            written();
            const int t = m_state.tieByHref(p.href);
            if (t >= 0)
                m_state.ties.removeAt(t);
            ++m_report.removedThere;
            return true;
        }
        // 412 means the event changed after we last saw it: it is read again, and the server's
        // version wins over the delete.
        if (a.status == 412) {
            QByteArray ics;
            QString etag;
            const int status = fetch(&ics, &etag);
            const int t = m_state.tieByHref(p.href);
            if (status == 200 && t >= 0) {
                serverWinsOverDelete(t, ics, etag);
                // The tie keeps the new ETag for the version just read.
                m_state.ties[t].etag = etag;
            } else if (t >= 0) {
                m_state.ties.removeAt(t);
            }
            // A fetch answer of 200 or 404 ends the step as handled; any other status becomes a
            // failure.
            return status == 200 || status == 404 || failed({status, {}, {}, {}}, QStringLiteral("to send an event"));
        }
        if (refusedForGood(a.status)) {
            refuse(p, a.status);
            return true;
        }
        return failed(a, QStringLiteral("to delete an event"));
    }
    // An Apply entry met while the journal runs is written at once.
    if (p.kind == Pending::Apply)
        return applyAll({p});

    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "text/calendar; charset=utf-8"}};
    // A new event is sent with If-None-Match: *, so the PUT gets 412 if anything already stands at
    // the path; a change carries If-Match with the last ETag seen.
    headers.append(p.ifMatch.isEmpty() ? std::pair<QByteArray, QByteArray>{"If-None-Match", "*"}
                                       : std::pair<QByteArray, QByteArray>{"If-Match", p.ifMatch.toUtf8()});
    const Calendars::Dav::Answer a = send("PUT", p.href, p.ics, headers);
    if (!a.transported())
        return failed(a, QStringLiteral("to take an event"));
    if (a.status >= 200 && a.status < 300) {
        written();
        // The text that was sent becomes the tie's text, with the ETag the server returned, which
        // may be empty.
        tieUp(a.etag, p.ics);
        ++m_report.sent;
        return true;
    }
    if (refusedForGood(a.status)) {
        refuse(p, a.status);
        return true;
    }
    // 412 and 404 are handled below; any other status that is not refused for good ends the run.
    if (a.status != 412 && a.status != 404)
        return failed(a, QStringLiteral("to take an event"));

    QByteArray ics;
    QString etag;
    // A 404 to the PUT needs no fetch.
    const int status = a.status == 404 ? 404 : fetch(&ics, &etag);
    if (status == 404) {
        // Deleted on the server meanwhile: the record stays, and goes as a new event next time.
        const int t = m_state.tieByHref(p.href);
        if (t >= 0)
            m_state.ties.removeAt(t);
        return true;
    }
    if (status != 200)
        return failed({status, {}, {}, {}}, QStringLiteral("to send an event"));
    // Mapped at the record's time, so a repeat is compared at the occurrence that was sent.
    const Mapped m = mapEvent(ics, timeOf(p.key));
    if (m.uid == p.uid && m.record && m.record->key == p.key && m.record->value() == p.value) {
        // Sent before, by an exchange that did not live to note it.
        tieUp(etag, ics);
        return true;
    }
    if (p.ifMatch.isEmpty()) {
        // A 412 to a create: if the UID is ours, the tie gets an empty ETag so the next pull reads
        // the event again; a foreign UID leaves no tie.
        if (m.uid == p.uid) {
            // Ours, changed on the server since: the next look at the server brings the change.
            tieUp(QString(), ics);
        }
        // Another event at this path: the record is sent again under a new UID next time.
        return true;
    }
    // A conflict: the event changed on the server after we last saw it.
    tieUp(etag, ics);
    // tieUp runs first, so a tie exists at p.href and keepBoth gets a valid index.
    keepBoth(m_state.tieByHref(p.href), p.key, p.value, ics, etag);
    return true;
}

} // namespace

// Turns one calendar object into an alarm record, or gives the first reason it cannot be one; the
// uid is filled once a VEVENT is found.
Mapped mapEvent(const QByteArray &ics, const QDateTime &from)
{
    Mapped mapped;
    const Calendars::Component root(icalparser_parse_string(ics.constData()));
    // A parse failure, or a top component other than VCALENDAR, ends here.
    if (!root || icalcomponent_isa(root.get()) != ICAL_VCALENDAR_COMPONENT) {
        mapped.reason = QStringLiteral("it cannot be read as a calendar");
        return mapped;
    }
    icalcomponent *event = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT);
    const int events = icalcomponent_count_components(root.get(), ICAL_VEVENT_COMPONENT);
    if (!event) {
        mapped.reason = QStringLiteral("it is not an event");
        return mapped;
    }
    mapped.uid = Calendars::propertyText(event, ICAL_UID_PROPERTY);
    // More than one VEVENT, or a RECURRENCE-ID, means the object carries occurrences that were
    // changed separately.
    if (events > 1 || icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY)) {
        mapped.reason = QStringLiteral("some of its repeats were changed on their own");
        return mapped;
    }
    if (icalcomponent_get_status(event) == ICAL_STATUS_CANCELLED) {
        mapped.reason = QStringLiteral("it is cancelled");
        return mapped;
    }
    if (icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY)) {
        mapped.reason = QStringLiteral("it has attendees");
        return mapped;
    }
    if (!Calendars::propertyText(event, ICAL_DESCRIPTION_PROPERTY).trimmed().isEmpty()) {
        mapped.reason = QStringLiteral("it has a description");
        return mapped;
    }
    const Calendars::EventShape shape = Calendars::shapeOf(event);
    // shape.notExact says what cannot be kept exactly; a missing repeat means a rule the calendar
    // does not support.
    if (!shape.notExact.isEmpty() || !shape.repeat) {
        mapped.reason = shape.notExact.isEmpty() ? QStringLiteral("its repeat is not one the calendar keeps") : shape.notExact;
        return mapped;
    }
    if (Alarms::storedMessage(shape.text).trimmed().isEmpty()) {
        mapped.reason = QStringLiteral("its title is empty, so there is nothing to announce");
        return mapped;
    }
    if (shape.text.size() > MaxMessage) {
        mapped.reason = QStringLiteral("its title is longer than %1 characters").arg(MaxMessage);
        return mapped;
    }
    QDateTime start = shape.start;
    // An event that starts before from: a one-off lies in the past, and a repeating one takes its
    // first occurrence at or after from, with no practical end to the search.
    if (start < from) {
        if (*shape.repeat == Alarms::Repeat::Once) {
            mapped.reason = QStringLiteral("it lies in the past");
            return mapped;
        }
        bool more = false;
        const QList<QDateTime> next = Calendars::occurrences(event, icalcomponent_get_dtstart(event), from,
                                                             QDateTime(QDate(9999, 12, 31), QTime(23, 59)), 1, &more);
        if (next.isEmpty()) {
            mapped.reason = QStringLiteral("it lies in the past");
            return mapped;
        }
        start = next.first();
    }
    mapped.record = Calendars::makeRecord(start, *shape.repeat, shape.confirm, shape.early, shape.text);
    // makeRecord gives an empty key for a time it cannot hold.
    if (mapped.record->key.isEmpty()) {
        mapped.record.reset();
        mapped.reason = QStringLiteral("its time cannot be kept");
    }
    return mapped;
}

QByteArray newEventText(const Alarms::AlarmRecord &record, const QString &uid, const QDateTime &stamp)
{
    // The record's event is wrapped in a VCALENDAR with VERSION 2.0 and a PRODID, given the UID,
    // and serialised.
    Calendars::Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Vocadia//Vocadia talking calendar//EN"));
    Calendars::Component event = Calendars::eventFor(record, stamp);
    icalcomponent_set_uid(event.get(), uid.toUtf8().constData());
    // release hands the event over to the calendar component, which owns it from then on in
    // libical.
    icalcomponent_add_component(calendar.get(), event.release());
    return QByteArray(icalcomponent_as_ical_string(calendar.get()));
}

QByteArray changedEventText(const QByteArray &ics, const Alarms::AlarmRecord &record, const QDateTime &stamp)
{
    const Calendars::Component root(icalparser_parse_string(ics.constData()));
    icalcomponent *event = root ? icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT) : nullptr;
    // Returns empty when the stored text holds no VEVENT.
    if (!event)
        return {};
    Calendars::applyRecord(event, record, stamp);
    // SEQUENCE is raised by one, so clients see a newer revision of the same event.
    icalcomponent_set_sequence(event, icalcomponent_get_sequence(event) + 1);
    return QByteArray(icalcomponent_as_ical_string(root.get()));
}

int waitingChanges(const QString &dataFile, const State &state)
{
    // Counts the changes waiting to be sent, from the journal and data.ini alone, without
    // contacting the server. Apply entries are not counted; each tie whose local value differs,
    // and each untied record, counts as one unless it is refused as it stands.
    int waiting = 0;
    for (const Pending &p : state.journal)
        waiting += p.kind != Pending::Apply;
    QHash<QString, QString> local;
    if (QFile::exists(dataFile)) {
        // Read the way readLocal reads it: the first record of a key wins.
        for (const Alarms::AlarmRecord &r : Alarms::scan(dataFile, 10).records) {
            if (!local.contains(r.key))
                local.insert(r.key, r.value());
        }
    }
    QSet<QString> tied;
    for (const Tie &t : state.ties) {
        tied.insert(t.key);
        const QString value = local.value(t.key, Alarms::Nothing);
        // A tied record deleted here counts as one waiting delete.
        waiting += value != t.value && !state.isRefused(t.key, value);
    }
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        waiting += !tied.contains(it.key()) && !state.isRefused(it.key(), it.value());
    return waiting;
}

QString statusText(const QString &dataFile, const QString &stateFile)
{
    // Built from the saved state alone; it neither takes the run lock nor contacts the server.
    State state;
    QString error;
    if (!load(stateFile, &state, &error))
        return error + u'\n';
    if (!state.configured())
        return QStringLiteral("Not syncing with a calendar server.\n");
    QString text = QStringLiteral("Syncing with %1%2, every %3 minute(s).\n")
                       .arg(state.address, state.user.isEmpty() ? QString() : QStringLiteral(" (user %1)").arg(state.user))
                       .arg(state.everyMinutes);
    text += QStringLiteral("Last successful exchange: %1\n")
                .arg(state.lastExchange.isValid() ? state.lastExchange.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("never"));
    if (!state.lastError.isEmpty())
        text += QStringLiteral("The last try failed: %1\n").arg(state.lastError);
    text += QStringLiteral("Waiting to be sent: %1\n").arg(waitingChanges(dataFile, state));
    text += QStringLiteral("Events followed read-only: %1\n").arg(state.foreign.size());
    for (const Foreign &f : state.foreign)
        text += QStringLiteral("  %1: %2\n").arg(f.href.section(u'/', -1), f.reason);
    if (!state.refused.isEmpty()) {
        text += QStringLiteral("Refused by the server: %1\n").arg(state.refused.size());
        for (const Refusal &r : state.refused)
            text += QStringLiteral("  %1\n").arg(r.text);
    }
    text += QStringLiteral("Conflicts: %1\n").arg(state.conflicts.size());
    for (const Conflict &c : state.conflicts)
        text += QStringLiteral("  %1  %2\n").arg(c.at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), c.text);
    return text;
}

QString summary(const Report &report)
{
    // On failure only the error and the refusals are given; the counts appear only after a
    // finished exchange.
    if (!report.ok) {
        QString text = report.error + u'\n';
        for (const QString &r : report.refused)
            text += r + u'\n';
        return text;
    }
    QString text = QStringLiteral("Sent %1, deleted there %2; received %3, deleted here %4.")
                       .arg(report.sent).arg(report.removedThere).arg(report.received).arg(report.removedHere);
    // readOnly() serves both as the test and as the number shown.
    if (report.readOnly())
        text += QStringLiteral(" %1 event(s) of the calendar are followed read-only.").arg(report.readOnly());
    text += u'\n';
    // Conflicts are listed before refusals.
    for (const QString &c : report.conflicts + report.refused)
        text += c + u'\n';
    return text;
}

Report exchange(const QString &dataFile, const QString &stateFile)
{
    // A fresh Exchange for each call: nothing carries over between runs except through the two
    // files.
    return Exchange(dataFile, stateFile).run();
}

} // namespace Sync
