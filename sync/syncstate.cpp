/*
 * Keeps what the sync remembers in one JSON file: the collection's address and user, the poll, the
 * sync-token, the ties between data.ini entries and server events, events no record can hold, the
 * journal of unfinished writes, refusals and recent conflicts. load fills a State from the file
 * and save writes the whole State back through Profile::rewrite. configure and stop change the
 * file only while holding the lock file at stateFile plus ".run". The lookups search linearly and
 * return -1 when nothing matches.
 */
#include "sync/syncstate.h"

#include "calendars/following.h"
#include "calendars/secrets.h"
#include "settings/paths.h"
#include "store/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace Sync {

namespace {

// save writes this into every file. load refuses a file with a higher number; a lower or missing
// one (read as 0) loads.
constexpr int Format = 1;
// save keeps only the newest conflicts. With 25 in memory, entries 5 to 24 are written and the
// first five are dropped.
constexpr int KeptConflicts = 20;

// The order must follow Pending::Kind, because toJson indexes by p.kind and pendingFrom turns the
// found index back into a Kind.
const char *const KindNames[] = {"put", "delete", "apply"};

// How long setting up or stopping waits for an exchange under way: one that waits for a
// server's answer ends within its transfer timeout.
constexpr int ExchangeWaitMs = 35000;

// An exchange reads the state at its start and writes it whole at its end; a change made in
// between would be lost under it, or a stopped sync brought back. So changes of the set-up
// take the exchange's own lock.
bool lockExchanges(QLockFile *lock, const QString &stateFile, QString *error)
{
    // The lock file sits beside the state file, so its folder must exist before the very first
    // configure.
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    // With a stale time of 0, no age makes the lock stale, so a slow exchange's lock is not broken
    // by time alone.
    lock->setStaleLockTime(0);
    // Waits up to ExchangeWaitMs. LockFailedError means another process holds the lock; any other
    // error means the lock file cannot be made.
    if (lock->tryLock(ExchangeWaitMs))
        return true;
    *error = lock->error() == QLockFile::LockFailedError
        ? QStringLiteral("An exchange with the calendar server is under way; try again when it has ended.")
        : QStringLiteral("%1 cannot be written.").arg(lock->fileName());
    return false;
}

// A missing key or a value that is not a string yields an empty string, so every field loads even
// from a partial file.
QString text(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toString();
}

QJsonObject toJson(const Tie &t)
{
    return {{QStringLiteral("key"), t.key},   {QStringLiteral("value"), t.value}, {QStringLiteral("uid"), t.uid},
            {QStringLiteral("href"), t.href}, {QStringLiteral("etag"), t.etag},   {QStringLiteral("ics"), QString::fromUtf8(t.ics)}};
}

// Initialises by position, so the order must match Tie's members; toJson's key order does not
// matter.
Tie tieFrom(const QJsonObject &o)
{
    return {text(o, "key"), text(o, "value"), text(o, "uid"), text(o, "href"), text(o, "etag"), text(o, "ics").toUtf8()};
}

QJsonObject toJson(const Foreign &f)
{
    return {{QStringLiteral("href"), f.href}, {QStringLiteral("etag"), f.etag}, {QStringLiteral("uid"), f.uid},
            {QStringLiteral("reason"), f.reason}, {QStringLiteral("ics"), QString::fromUtf8(f.ics)}};
}

Foreign foreignFrom(const QJsonObject &o)
{
    return {text(o, "href"), text(o, "etag"), text(o, "uid"), text(o, "reason"), text(o, "ics").toUtf8()};
}

QJsonObject toJson(const Pending &p)
{
    QJsonArray writes;
    for (const Pending::Write &w : p.writes)
        writes.append(QJsonObject{{QStringLiteral("key"), w.key}, {QStringLiteral("expected"), w.expected}, {QStringLiteral("value"), w.value}});
    // The writes array is stored only when it has entries. pendingFrom reads a missing array as
    // empty, so both forms load the same.
    QJsonObject o{{QStringLiteral("kind"), QLatin1String(KindNames[p.kind])},
                  {QStringLiteral("key"), p.key},
                  {QStringLiteral("value"), p.value},
                  {QStringLiteral("uid"), p.uid},
                  {QStringLiteral("href"), p.href},
                  {QStringLiteral("ifMatch"), p.ifMatch},
                  {QStringLiteral("etag"), p.etag},
                  {QStringLiteral("ics"), QString::fromUtf8(p.ics)}};
    if (!writes.isEmpty())
        o.insert(QStringLiteral("writes"), writes);
    return o;
}

// An unknown kind name gives nullopt, and load skips that entry instead of failing the whole file.
std::optional<Pending> pendingFrom(const QJsonObject &o)
{
    Pending p;
    const QString kind = text(o, "kind");
    int k = 0;
    // k ends at 3 when no name matched.
    while (k < 3 && kind != QLatin1String(KindNames[k]))
        ++k;
    if (k == 3)
        return std::nullopt;
    p.kind = Pending::Kind(k);
    p.key = text(o, "key");
    p.value = text(o, "value");
    p.uid = text(o, "uid");
    p.href = text(o, "href");
    p.ifMatch = text(o, "ifMatch");
    p.etag = text(o, "etag");
    p.ics = text(o, "ics").toUtf8();
    for (const QJsonValue &w : o.value(QStringLiteral("writes")).toArray()) {
        const QJsonObject wo = w.toObject();
        p.writes.append({text(wo, "key"), text(wo, "expected"), text(wo, "value")});
    }
    return p;
}

} // namespace

bool State::isRefused(const QString &key, const QString &value) const
{
    return std::any_of(refused.cbegin(), refused.cend(), [&](const Refusal &r) { return r.key == key && r.value == value; });
}

int State::tieByHref(const QString &href) const
{
    for (qsizetype i = 0; i < ties.size(); ++i) {
        if (ties[i].href == href)
            return int(i);
    }
    return -1;
}

int State::tieByKey(const QString &key) const
{
    for (qsizetype i = 0; i < ties.size(); ++i) {
        if (ties[i].key == key)
            return int(i);
    }
    return -1;
}

int State::foreignByHref(const QString &href) const
{
    for (qsizetype i = 0; i < foreign.size(); ++i) {
        if (foreign[i].href == href)
            return int(i);
    }
    return -1;
}

QString stateFile()
{
    return Paths::inProgramFolder(QStringLiteral("sync.json"));
}

// Resets state first, so a failure leaves a default State. A missing file counts as success with
// nothing configured.
bool load(const QString &file, State *state, QString *error)
{
    *state = State();
    QFile f(file);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(file, f.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is damaged: %2").arg(file, parse.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    // A missing format reads as 0 and passes.
    if (o.value(QStringLiteral("format")).toInt() > Format) {
        *error = QStringLiteral("%1 was written by a newer Vocadia.").arg(file);
        return false;
    }
    state->address = text(o, "address");
    state->user = text(o, "user");
    // A missing value gives 5. Zero or a negative value becomes 1, so the poll interval is never
    // zero.
    state->everyMinutes = qMax(1, o.value(QStringLiteral("everyMinutes")).toInt(5));
    state->syncToken = text(o, "syncToken");
    // An unparseable or empty date gives an invalid QDateTime.
    state->lastExchange = QDateTime::fromString(text(o, "lastExchange"), Qt::ISODate);
    state->lastError = text(o, "lastError");
    for (const QJsonValue &v : o.value(QStringLiteral("ties")).toArray())
        state->ties.append(tieFrom(v.toObject()));
    for (const QJsonValue &v : o.value(QStringLiteral("foreign")).toArray())
        state->foreign.append(foreignFrom(v.toObject()));
    for (const QJsonValue &v : o.value(QStringLiteral("journal")).toArray()) {
        if (const auto p = pendingFrom(v.toObject()))
            state->journal.append(*p);
    }
    for (const QJsonValue &v : o.value(QStringLiteral("refused")).toArray()) {
        const QJsonObject r = v.toObject();
        state->refused.append({text(r, "key"), text(r, "value"), text(r, "text")});
    }
    for (const QJsonValue &v : o.value(QStringLiteral("conflicts")).toArray()) {
        const QJsonObject c = v.toObject();
        state->conflicts.append({QDateTime::fromString(text(c, "at"), Qt::ISODate), text(c, "text")});
    }
    return true;
}

bool save(const QString &file, const State &state)
{
    QJsonObject o{{QStringLiteral("format"), Format},
                  {QStringLiteral("address"), state.address},
                  {QStringLiteral("user"), state.user},
                  {QStringLiteral("everyMinutes"), state.everyMinutes},
                  {QStringLiteral("syncToken"), state.syncToken},
                  {QStringLiteral("lastExchange"), state.lastExchange.toString(Qt::ISODate)},
                  {QStringLiteral("lastError"), state.lastError}};
    QJsonArray ties, foreign, journal, conflicts, refused;
    for (const Refusal &r : state.refused)
        refused.append(QJsonObject{{QStringLiteral("key"), r.key}, {QStringLiteral("value"), r.value}, {QStringLiteral("text"), r.text}});
    for (const Tie &t : state.ties)
        ties.append(toJson(t));
    for (const Foreign &f : state.foreign)
        foreign.append(toJson(f));
    for (const Pending &p : state.journal)
        journal.append(toJson(p));
    // Starts at size minus KeptConflicts, or 0 for shorter lists, so only the tail is written.
    for (qsizetype i = qMax<qsizetype>(0, state.conflicts.size() - KeptConflicts); i < state.conflicts.size(); ++i)
        conflicts.append(QJsonObject{{QStringLiteral("at"), state.conflicts[i].at.toString(Qt::ISODate)},
                                     {QStringLiteral("text"), state.conflicts[i].text}});
    o.insert(QStringLiteral("ties"), ties);
    o.insert(QStringLiteral("foreign"), foreign);
    o.insert(QStringLiteral("journal"), journal);
    o.insert(QStringLiteral("conflicts"), conflicts);
    o.insert(QStringLiteral("refused"), refused);
    const QByteArray content = QJsonDocument(o).toJson(QJsonDocument::Indented);

    // The replacement takes the old file's permissions: the first one is made private, as it
    // names the server and the user.
    const QByteArray path = QFile::encodeName(file);
    // Made empty with mode 0600 before the rewrite. With O_EXCL, a file that appears meanwhile is
    // left alone, and a failed open is ignored so that rewrite reports the outcome.
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    // The callback ignores the current content and returns the new text whole.
    return Profile::rewrite(file, [&](const QByteArray &) { return std::optional<QByteArray>(content); });
}

// The address and the refusal are checked before taking the lock, so a bad address fails at once
// instead of waiting for an exchange.
bool configure(const QString &stateFile, const QString &address, const QString &user, const QString &password,
               int everyMinutes, QString *error)
{
    const QString normal = Calendars::normalAddress(address);
    if (!normal.startsWith(u"http://") && !normal.startsWith(u"https://")) {
        *error = QStringLiteral("\"%1\" is not an http(s) address of a calendar.").arg(address);
        return false;
    }
    const QString refusal = Calendars::followRefusal({normal, user}, !password.isEmpty());
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QLockFile lock(stateFile + QStringLiteral(".run"));
    if (!lockExchanges(&lock, stateFile, error))
        return false;
    State state;
    if (!load(stateFile, &state, error))
        return false;
    // The password is stored only after the lock and the load succeed. An empty password leaves
    // any stored one as it was.
    if (!password.isEmpty() && !Calendars::Secrets::store(normal, user, password, error))
        return false;
    // A different address or user starts afresh, because ties, the token, the journal and
    // conflicts belong to the old collection; only the poll carries over. Re-running with the same
    // address and user keeps everything.
    if (state.address != normal || state.user != user) {
        const int every = state.everyMinutes;
        state = State();
        state.everyMinutes = every;
        state.address = normal;
        state.user = user;
    }
    // An everyMinutes of 0 or less keeps the current poll.
    if (everyMinutes > 0)
        state.everyMinutes = everyMinutes;
    if (!save(stateFile, state)) {
        *error = QStringLiteral("%1 cannot be written.").arg(stateFile);
        return false;
    }
    return true;
}

// Takes the same lock as configure, so removing the file cannot happen between an exchange's load
// and its save.
bool stop(const QString &stateFile, QString *error)
{
    QLockFile lock(stateFile + QStringLiteral(".run"));
    if (!lockExchanges(&lock, stateFile, error))
        return false;
    State state;
    if (!load(stateFile, &state, error))
        return false;
    if (!state.configured()) {
        *error = QStringLiteral("Not syncing with a calendar server.");
        return false;
    }
    // The secret is forgotten before the file is removed, and forget's result is not checked.
    Calendars::Secrets::forget(state.address, state.user);
    // The running SyncService tests whether this file exists before each exchange, so removing it
    // is what ends syncing there.
    if (!QFile::remove(stateFile)) {
        *error = QStringLiteral("%1 could not be removed.").arg(stateFile);
        return false;
    }
    return true;
}

} // namespace Sync
