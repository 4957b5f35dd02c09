#pragma once
// What followed calendars and the two-way sync share when they talk to a CalDAV server: the
// signed-in request, the cap on an answer's size, redirects that never carry a password to
// another origin or from https to http, and the reading of a multistatus answer. A server's
// answer is untrusted: a document type declaration is refused outright, nothing is expanded.

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace Calendars {

// Answers larger than this are refused; no week of a person's calendar comes near it.
inline constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;

namespace Dav {

inline const QString DavNs = QStringLiteral("DAV:");
inline const QString CalDavNs = QStringLiteral("urn:ietf:params:xml:ns:caldav");

// One <response> of a multistatus: the href as the server wrote it, the status of the
// resource (from <status>, or of the propstat that carried the properties; 0 when none), and
// the properties asked for.
struct Response {
    QString href;
    int status = 0;
    QString etag;
    QByteArray calendarData;
    bool hasCalendarData = false;
};

struct Multistatus {
    QList<Response> responses;
    QString syncToken;
};

// False, with *error, for malformed XML, a document type declaration or a non-multistatus.
bool readMultistatus(const QByteArray &xml, Multistatus *out, QString *error);

// How long a server may keep us waiting for an answer.
inline constexpr int TransferTimeoutMs = 30000;

// A request for url: a transfer timeout, a bounded number of redirects, our user agent, and
// Basic sign-in when user is not empty.
QNetworkRequest request(const QUrl &url, const QString &user, const QString &password,
                        int timeoutMs = TransferTimeoutMs);

// Watches a reply made from request(): reads no further than MaxAnswerBytes, and follows a
// redirect only when it stays with the origin or no password is involved, never from https
// to http. A reply it stopped is told by answerOf().
void guard(QNetworkReply *reply, bool signedIn);

// Why an exchange failed, in the user's words rather than the network library's; timeoutMs
// is the request's timeout, which a cancelled transfer ran into.
QString plainReason(QNetworkReply *reply, int timeoutMs = TransferTimeoutMs);

// What came back: the HTTP status (0 when none), the body within the cap, the ETag header
// and, when the exchange failed below HTTP, was stopped by guard() or was too large, why.
struct Answer {
    int status = 0;
    QByteArray body;
    QString etag;
    QString failure;
    bool transported() const { return failure.isEmpty(); }
};
Answer answerOf(QNetworkReply *reply, int timeoutMs = TransferTimeoutMs);

// True when both name the same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace Dav
} // namespace Calendars
