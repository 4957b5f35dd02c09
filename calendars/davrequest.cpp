#include "calendars/davrequest.h"

#include <QNetworkReply>
#include <QXmlStreamReader>

namespace Calendars::Dav {

namespace {

constexpr int TransferTimeoutMs = 30000;
constexpr int MaxRedirects = 5;

int statusOf(const QString &line)
{
    // "HTTP/1.1 404 Not Found"
    const QStringList parts = line.simplified().split(u' ');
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
    bool inPropstat = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            *error = QStringLiteral("the answer declares its own document type, which is refused");
            return false;
        }
        if (reader.isEndElement() && reader.namespaceUri() == DavNs) {
            if (reader.name() == u"response" && current) {
                out->responses.append(*current);
                current = nullptr;
            } else if (reader.name() == u"propstat" && current) {
                inPropstat = false;
                // Properties count only from a propstat whose status is 2xx (or not given).
                if (propstatStatus == 0 || (propstatStatus >= 200 && propstatStatus < 300)) {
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
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QStringView name = reader.name();
        if (reader.namespaceUri() == DavNs) {
            if (name == u"multistatus") {
                multistatus = true;
            } else if (name == u"response") {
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
            found.calendarData = reader.readElementText(QXmlStreamReader::SkipChildElements).toUtf8();
            found.hasCalendarData = true;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("the answer is not well-formed XML (line %1: %2)").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    if (!multistatus) {
        *error = QStringLiteral("the answer is not a CalDAV multistatus");
        return false;
    }
    return true;
}

QNetworkRequest request(const QUrl &url, const QString &user, const QString &password)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vocadia"));
    if (!user.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64());
    return request;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

void guard(QNetworkReply *reply, bool signedIn)
{
    const QUrl origin = reply->request().url();
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin, signedIn](const QUrl &to) {
        const bool downgrade = origin.scheme() == u"https" && to.scheme() != u"https";
        if (downgrade || (signedIn && !sameOrigin(origin, to))) {
            reply->setProperty("redirectRefused", to.toString());
            reply->abort();
            return;
        }
        emit reply->redirectAllowed();
    });
    // Read no further than the cap, whatever the server says its length is.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > MaxAnswerBytes || total > MaxAnswerBytes) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    reply->setReadBufferSize(MaxAnswerBytes + 1);
}

Answer answerOf(QNetworkReply *reply)
{
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->property("tooLarge").toBool()) {
        answer.failure = QStringLiteral("its answer is larger than %1 MB").arg(MaxAnswerBytes / (1024 * 1024));
        return answer;
    }
    if (reply->property("redirectRefused").isValid()) {
        answer.failure = QStringLiteral("it sent me on to %1, where your password must not go")
                             .arg(QUrl(reply->property("redirectRefused").toString()).host());
        return answer;
    }
    if (answer.status == 0) {
        answer.failure = reply->errorString();
        return answer;
    }
    answer.body = reply->read(MaxAnswerBytes + 1);
    if (answer.body.size() > MaxAnswerBytes) {
        answer.failure = QStringLiteral("its answer is larger than %1 MB").arg(MaxAnswerBytes / (1024 * 1024));
        answer.body.clear();
        return answer;
    }
    answer.etag = QString::fromUtf8(reply->rawHeader("ETag")).trimmed();
    return answer;
}

} // namespace Calendars::Dav
