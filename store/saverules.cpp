#include "store/saverules.h"

#include "store/alarmrecord.h"

namespace Alarms {

QString storedMessage(QString message)
{
    return message.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar::ParagraphSeparator, u' ');
}

QString saveRefusal(const QString &key, const QString &message, const QDateTime &now)
{
    if (key == Due{now.time().hour(), now.time().minute(), now.date()}.key())
        return ThisExactTime;
    if (storedMessage(message).trimmed().isEmpty())
        return NoValidMessage;
    return {};
}

} // namespace Alarms
