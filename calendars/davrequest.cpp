/*
 * Builds CalDAV requests, watches their replies, turns a finished reply into an Answer and parses
 * multistatus bodies. A caller makes the request with request(), sends it and at once hands the
 * reply to guard(), so redirects and download sizes are checked while the transfer runs. On
 * finished, answerOf() first reports any refusal that guard left in the reply's "refused"
 * property, then looks at the HTTP status and body. plainReason puts network errors in the user's
 * words, and readMultistatus walks the XML with a streaming reader, keeping only the properties of
 * successful propstats.
 */
#include "calendars/davrequest.h"

#include <QNetworkReply>
#include <QXmlStreamReader>

#include <algorithm>

namespace Calendars::Dav {

namespace {

// Past this many hops the network library stops with TooManyRedirectsError, which plainReason puts
// into words.
constexpr int MaxRedirects = 5;

QString tooLarge()
{
    // Integer division of the 4 MiB cap gives "4 MB".
    return QStringLiteral("its answer is larger than %1 MB").arg(MaxAnswerBytes / (1024 * 1024));
}

QString seconds(int milliseconds)
{
    // Rounds up to whole seconds, at least one: 30000 gives "30 seconds", 1500 gives "2 seconds"
    // and 0 gives "1 second".
    const int s = std::max(1, (milliseconds + 999) / 1000);
    return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

int statusOf(const QString &line)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
    // The second word of the status line; a line with one word or a non-number there gives 0,
    // which callers read as no status.
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

} // namespace

bool readMultistatus(const QByteArray &xml, Multistatus *out, QString *error)
{
    QXmlStreamReader reader(xml);
    bool multistatus = false;
    Response response;           // the <response> being read
    Response *current = nullptr; // &response inside a <response>
    Response found;              // the properties of the propstat being read
    int propstatStatus = 0;
    // Tells a response's own href and status from those inside a propstat.
    bool inPropstat = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            *error = QStringLiteral("the answer declares its own document type, which is refused");
            return false;
        }
        // End elements of the DAV namespace close the current response or propstat; all other end
        // elements are passed over.
        if (reader.isEndElement() && reader.namespaceUri() == DavNs) {
            if (reader.name() == u"response" && current) {
                // A response reaches out only when its end tag is read.
                out->responses.append(*current);
                current = nullptr;
            } else if (reader.name() == u"propstat" && current) {
                inPropstat = false;
                // Properties count only from a propstat whose status is 2xx (or not given).
                if (propstatStatus == 0 || (propstatStatus >= 200 && propstatStatus < 300)) {
                    // An empty etag does not overwrite one taken from an earlier good propstat,
                    // and the status is set only while the response has none. A 200 propstat
                    // carrying the etag plus a 404 one for calendar-data gives etag, status 200
                    // and no calendar data.
                    if (!found.etag.isEmpty())
                        current->etag = found.etag;
                    if (found.hasCalendarData) {
                        current->calendarData = found.calendarData;
                        current->hasCalendarData = true;
                    }
                    if (current->status == 0)
                        current->status = propstatStatus ? propstatStatus : 200;
                }
            }
            // Stops end elements from falling through to the start-element handling below.
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (reader.namespaceUri() == DavNs) {
            if (name == u"multistatus") {
                multistatus = true;
            } else if (name == u"response") {
                // The same local Response is reset and reused for each <response>; current points
                // at it until its end tag.
                response = Response();
                current = &response;
            } else if (name == u"href" && current && !inPropstat) {
                current->href = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (name == u"propstat" && current) {
                inPropstat = true;
                propstatStatus = 0;
                found = Response();
            } else if (name == u"status" && current) {
                const int status = statusOf(reader.readElementText(QXmlStreamReader::SkipChildElements));
                // A status inside a propstat judges that propstat only; one outside it is the
                // resource's.
                if (inPropstat)
                    propstatStatus = status;
                else
                    current->status = status;
            } else if (name == u"getetag" && current && inPropstat) {
                found.etag = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (name == u"sync-token" && !current) {
                out->syncToken = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            }
        } else if (reader.namespaceUri() == CalDavNs && name == u"calendar-data" && current && inPropstat) {
            // Kept as UTF-8 bytes; the flag is set even for empty text, so an empty calendar can
            // be told from a missing one.
            found.calendarData = reader.readElementText(QXmlStreamReader::SkipChildElements).toUtf8();
            found.hasCalendarData = true;
        }
    }
    // Checked after the loop, so a document cut off early also counts as malformed.
    if (reader.hasError()) {
        *error = QStringLiteral("the answer is not well-formed XML (line %1: %2)").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    // Well-formed XML with no DAV multistatus element anywhere is still refused.
    if (!multistatus) {
        *error = QStringLiteral("the answer is not a CalDAV multistatus");
        return false;
    }
    return true;
}

QNetworkRequest request(const QUrl &url, const QString &user, const QString &password, int timeoutMs)
{
    QNetworkRequest request(url);
    // The transfer is aborted when no data moves for this long, which plainReason reports as a
    // timeout.
    request.setTransferTimeout(timeoutMs);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // With this policy a redirect is followed only when redirectAllowed is emitted, which guard()
    // does after checking the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vocadia"));
    if (!user.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    return request;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Hosts compare without case, and a missing port counts as 443 for https and 80 otherwise, so
    // an address with ":443" and one with no port on https match.
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

void guard(QNetworkReply *reply, bool signedIn)
{
    // A redirect keeps the request's headers, the password among them.
    const QUrl origin = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, signedIn](const QUrl &to) {
        // A relative target is resolved against the first request's address, so every hop is
        // compared with where the exchange began.
        const QUrl target = origin.resolved(to);
        // Leaving https for http is refused even when no password is sent.
        if (origin.scheme() == u"https" && target.scheme() != u"https") {
            // The reason is stored on the reply, so that answerOf can report it after the abort.
            reply->setProperty("refused", QStringLiteral("the server sent me on to an http:// address, which is not safe"));
            reply->abort();
        } else if (signedIn && !sameOrigin(origin, target)) {
            reply->setProperty("refused", QStringLiteral("the server sent me on to another server (%1), which must not get your password")
                                              .arg(target.host()));
            reply->abort();
        } else {
            emit reply->redirectAllowed();
        }
    });
    // Read no further than the cap, whatever the server says its length is.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The announced total is -1 when the server gives no length, and then only the bytes
        // received count.
        if (received > MaxAnswerBytes || total > MaxAnswerBytes) {
            reply->setProperty("refused", tooLarge());
            reply->abort();
        }
    });
    // The buffer holds one byte more than the cap, enough for answerOf to notice a body past it.
    reply->setReadBufferSize(MaxAnswerBytes + 1);
}

QString plainReason(QNetworkReply *reply, int timeoutMs)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    // guard's aborts leave a "refused" property that answerOf checks first, so a cancel that gets
    // here is read as the timeout.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("it did not answer within %1").arg(seconds(timeoutMs));
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("no server answers at that address");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the server %1 is not known").arg(reply->url().host());
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server hung up before it answered");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("its server's certificate cannot be trusted");
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("the server did not accept the user name and password");
    case QNetworkReply::ContentAccessDenied:
        return QStringLiteral("the server refuses to show it");
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("the server has no calendar at that address");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("the server sends me on from address to address");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("the server sent me on to an http:// address, which is not safe");
    default:
        break;
    }
    // Errors not listed above fall back on the HTTP status: 503 is the server's error, while 409
    // counts as a refused request.
    if (status >= 500)
        return QStringLiteral("its server reports an error (HTTP %1)").arg(status);
    if (status >= 400)
        return QStringLiteral("the server refused the request (HTTP %1)").arg(status);
    // Anything else gets the network library's own text.
    return reply->errorString();
}

Answer answerOf(QNetworkReply *reply, int timeoutMs)
{
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked first, since an aborted reply may also carry an error or a status.
    if (const QString refused = reply->property("refused").toString(); !refused.isEmpty()) {
        answer.failure = refused;
        return answer;
    }
    // No HTTP status means the exchange failed below HTTP.
    if (answer.status == 0) {
        answer.failure = plainReason(reply, timeoutMs);
        return answer;
    }
    // Reading one byte past the cap tells a body of exactly the cap from a larger one, which is
    // discarded.
    answer.body = reply->read(MaxAnswerBytes + 1);
    if (answer.body.size() > MaxAnswerBytes) {
        answer.failure = tooLarge();
        answer.body.clear();
        return answer;
    }
    // The header is taken as the server sent it, quotes included; an HTTP error status such as 404
    // still counts as transported.
    answer.etag = QString::fromUtf8(reply->rawHeader("ETag")).trimmed();
    return answer;
}

} // namespace Calendars::Dav
