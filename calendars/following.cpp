/*
 * Keeps the followed list as a JSON array of objects holding an address and a user, in
 * followingFile(); passwords go to the secret store under that address and user, never into the
 * list. follow() checks a source with followRefusal(), drops any entry with the same address,
 * stores the password and then rewrites the whole list, so an address is followed at most once.
 * unfollow() forgets the secret of each entry with the address before rewriting. normalAddress()
 * is meant to run before these, so that the checks and the stored address see an absolute path or
 * an http(s) URL.
 */
#include "calendars/following.h"

#include "calendars/privatefiles.h"
#include "calendars/secrets.h"
#include "settings/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace Calendars {

namespace {

// The whole list is rewritten each time; QSaveFile keeps the old file in place until commit()
// succeeds, so a failed write leaves the previous list whole.
bool save(const QList<Source> &sources)
{
    QJsonArray array;
    for (const Source &s : sources)
        array.append(QJsonObject{{QStringLiteral("address"), s.address}, {QStringLiteral("user"), s.user}});
    if (!makePrivateFolder(QFileInfo(followingFile()).absolutePath()))
        return false;
    QSaveFile file(followingFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The permissions are set before any contents are written.
    file.setPermissions(PrivateFile);
    file.write(QJsonDocument(array).toJson());
    return file.commit();
}

// A server on this machine: what is sent to it never crosses a network. Only the name
// localhost and loopback addresses count; any other name (a *.localhost one too) is
// whatever the resolver, a proxy or a hosts file makes of it.
bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString followingFile()
{
    return Paths::configFolder() + QStringLiteral("/vocadia/following.json");
}

QList<Source> followedSources()
{
    QFile file(followingFile());
    // A missing or unreadable file means nothing is followed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Source> sources;
    // At most 1 MiB is read; text that is no JSON array yields an empty array, and entries without
    // an address are dropped.
    for (const QJsonValue &v : QJsonDocument::fromJson(file.read(1024 * 1024)).array()) {
        const QJsonObject o = v.toObject();
        const QString address = o.value(QStringLiteral("address")).toString();
        if (!address.isEmpty())
            sources.append({address, o.value(QStringLiteral("user")).toString()});
    }
    return sources;
}

QString normalAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // A one-letter scheme, such as the drive letter of C:/cal.ics, is not taken as a scheme, so
    // such an address falls through to the path case.
    const QUrl url(trimmed);
    // Another scheme (ftp:, mailto:, ...) is kept as it was written, to be refused as such.
    if (!trimmed.startsWith(u'/') && url.scheme().size() > 1 && url.scheme() != u"file" && url.scheme() != u"webcal"
        && url.scheme() != u"http" && url.scheme() != u"https")
        return trimmed;
    if (url.scheme() == u"file")
        return QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (url.scheme() == u"webcal") {
        QUrl https = url;
        https.setScheme(QStringLiteral("https"));
        return https.toString();
    }
    if (url.scheme() == u"http" || url.scheme() == u"https")
        return url.toString();
    // A relative path is made absolute against the current working directory.
    return QFileInfo(trimmed).absoluteFilePath();
}

QString followRefusal(const Source &source, bool withPassword)
{
    const QUrl url(source.address);
    if (url.scheme() == u"http" || url.scheme() == u"https") {
        if (url.host().isEmpty())
            return QStringLiteral("%1 names no server.").arg(source.address);
        // A server on this machine (a local CalDAV server) may be asked over http with a
        // password, as browsers treat it as secure; elsewhere it would cross the network readable.
        if (url.scheme() == u"http" && (withPassword || !url.password().isEmpty()) && !isLoopback(url.host()))
            return QStringLiteral("A password is never sent over http://: use an https:// address.");
        if (!url.userInfo().isEmpty())
            return QStringLiteral("Give the user name with --user, not in the address.");
        return {};
    }
    if (!url.scheme().isEmpty() && url.scheme().size() > 1 && !source.address.startsWith(u'/'))
        return QStringLiteral("%1 cannot be followed: only files and http:// or https:// addresses can, not %2: ones.")
            .arg(source.address, url.scheme());
    // Reached by bare paths; a relative one is refused, which is why callers normalise first.
    if (!QFileInfo(source.address).isAbsolute())
        return QStringLiteral("%1 is neither a file nor an http(s) address.").arg(source.address);
    if (withPassword || !source.user.isEmpty())
        return QStringLiteral("A local file needs no user name or password.");
    const QFileInfo file(source.address);
    if (!file.exists())
        return QStringLiteral("%1 cannot be followed: there is no such file.").arg(source.address);
    if (!file.isFile())
        return QStringLiteral("%1 cannot be followed: it is not a regular file.").arg(source.address);
    if (!file.isReadable())
        return QStringLiteral("%1 cannot be followed: you may not read it.").arg(source.address);
    return {};
}

bool follow(const Source &source, const QString &password, QString *error)
{
    // The refusal is decided before anything is stored, so a refused source leaves both the list
    // and the secret store unchanged.
    const QString refusal = followRefusal(source, !password.isEmpty());
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QList<Source> sources = followedSources();
    // Following an address again replaces its entry, which then moves to the end of the list.
    sources.removeIf([&](const Source &s) { return s.address == source.address; });
    // The password is stored before the list is saved; if storing fails, the list is left as it
    // was.
    if (!password.isEmpty() && !Secrets::store(source.address, source.user, password, error))
        return false;
    sources.append(source);
    if (!save(sources)) {
        *error = QStringLiteral("%1 cannot be written.").arg(followingFile());
        return false;
    }
    return true;
}

bool unfollow(const QString &address)
{
    QList<Source> sources = followedSources();
    bool found = false;
    // Every entry with the address has its own user's secret forgotten.
    for (const Source &s : sources) {
        if (s.address == address) {
            Secrets::forget(s.address, s.user);
            found = true;
        }
    }
    if (!found)
        return false;
    sources.removeIf([&](const Source &s) { return s.address == address; });
    return save(sources);
}

} // namespace Calendars
