/*
 * Keeps, finds and drops calendar passwords under the pair of address and user. When
 * DBUS_SESSION_BUS_ADDRESS is set, each call goes first to the secret service through one
 * libsecret schema with the attributes "address" and "user". store falls back to the JSON file
 * when the service fails, lookup reads the file when the service finds nothing, and forget clears
 * both. The file is one JSON object from "user@address" to password, rewritten whole on every
 * change.
 */
#include "calendars/secrets.h"

#include "calendars/privatefiles.h"
#include "settings/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cstdio>

// glib's headers use "signals" as a field name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

namespace Calendars::Secrets {

namespace {

// Built once as a function-local static. The attribute list ends with a null name, as libsecret
// requires, and its names must match those passed in store, lookup and forget.
const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.vocadia.FollowedCalendar",
        SECRET_SCHEMA_NONE,
        {{"address", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Without a session bus libsecret would try to start one; there is no secret service then.
bool secretServiceReachable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// The key in the fallback file and part of the secret's label; an empty user gives a key that
// starts with "@".
QString entryName(const QString &address, const QString &user)
{
    return user + u'@' + address;
}

// A missing or unreadable file, or text that is not a JSON object, gives an empty object; at most
// 1 MiB is read.
QJsonObject readFallback()
{
    QFile f(fallbackFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.read(1024 * 1024)).object();
}

// The whole object is written to a temporary file beside the target and then renamed over it, so a
// reader sees either the old file or the new one. On any failure before the rename, the temporary
// file is removed when temp goes out of scope.
bool writeFallback(const QJsonObject &all)
{
    const QString path = fallbackFile();
    makePrivateFolder(QFileInfo(path).absolutePath());
    // A temporary file is made readable by its owner only, before any secret is in it.
    QTemporaryFile temp(path + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(true);
    if (!temp.open())
        return false;
    temp.setPermissions(PrivateFile);
    const QByteArray data = QJsonDocument(all).toJson();
    if (temp.write(data) != data.size() || !temp.flush())
        return false;
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // After the rename the temporary name no longer exists, so autoremove is switched off.
    temp.setAutoRemove(false);
    return true;
}

} // namespace

QString fallbackFile()
{
    return Paths::configFolder() + QStringLiteral("/vocadia/passwords.json");
}

// A password stored by the service leaves any older entry for the same pair in the file, and
// lookup prefers the service. *error is set only when the file cannot be written.
bool store(const QString &address, const QString &user, const QString &password, QString *error)
{
    if (secretServiceReachable()) {
        GError *gerror = nullptr;
        const QByteArray label = ("Vocadia: " + entryName(address, user)).toUtf8();
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       password.toUtf8().constData(), nullptr, &gerror,
                                                       "address", address.toUtf8().constData(),
                                                       "user", user.toUtf8().constData(), nullptr);
        // The GError text is dropped; ok alone decides whether the file is used.
        if (gerror)
            g_error_free(gerror);
        if (ok)
            return true;
    }
    QJsonObject all = readFallback();
    all.insert(entryName(address, user), password);
    if (!writeFallback(all)) {
        *error = QStringLiteral("The password could not be kept in %1.").arg(fallbackFile());
        return false;
    }
    return true;
}

QString lookup(const QString &address, const QString &user)
{
    if (secretServiceReachable()) {
        GError *gerror = nullptr;
        gchar *found = secret_password_lookup_sync(schema(), nullptr, &gerror, "address", address.toUtf8().constData(),
                                                   "user", user.toUtf8().constData(), nullptr);
        if (gerror)
            g_error_free(gerror);
        if (found) {
            const QString password = QString::fromUtf8(found);
            secret_password_free(found);
            return password;
        }
    }
    // A missing entry gives an empty QString through QJsonValue::toString.
    return readFallback().value(entryName(address, user)).toString();
}

// Service errors are ignored. The file is rewritten only when it holds the pair, and a failed
// rewrite is not reported.
void forget(const QString &address, const QString &user)
{
    if (secretServiceReachable()) {
        GError *gerror = nullptr;
        secret_password_clear_sync(schema(), nullptr, &gerror, "address", address.toUtf8().constData(),
                                   "user", user.toUtf8().constData(), nullptr);
        if (gerror)
            g_error_free(gerror);
    }
    QJsonObject all = readFallback();
    if (all.contains(entryName(address, user))) {
        all.remove(entryName(address, user));
        writeFallback(all);
    }
}

} // namespace Calendars::Secrets
