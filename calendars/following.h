#pragma once
// The list of calendars the user follows: a local .ics file, an http(s) .ics address or a
// CalDAV calendar collection, each with an optional user name. The list is kept in
// $XDG_CONFIG_HOME/vocadia/following.json; passwords live in the secret store (secrets.h).
// Followed events are never written to data.ini.

#include <QList>
#include <QString>

namespace Calendars {

struct Source {
    QString address;   // an absolute file path or an http(s) URL
    QString user;      // empty: no sign-in
};

QString followingFile();
QList<Source> followedSources();

// A path becomes absolute, file:// a path, webcal:// https://.
QString normalAddress(const QString &address);
// Why the source cannot be followed; empty when it can. An http:// address with a
// password is refused (the password would cross the network readable) unless its server
// is this machine; another scheme than http(s) is refused, and so is a file that does not
// exist or is no regular file.
QString followRefusal(const Source &source, bool withPassword);

bool follow(const Source &source, const QString &password, QString *error);
// False when the address is not followed.
bool unfollow(const QString &address);

} // namespace Calendars
