#include "settings/settings.h"

#include "settings/paths.h"
#include "store/profile.h"

#include <QDir>


namespace Settings {

QString storeFile(const QString &application)
{
    return Paths::configFolder() + QStringLiteral("/vocadia/") + application + QStringLiteral(".ini");
}

QString get(const QString &key, const QString &fallback)
{
    return GetSetting(Application, QStringLiteral("data"), key, fallback);
}

bool save(const QString &key, const QString &value)
{
    return SaveSetting(Application, QStringLiteral("data"), key, value);
}

bool isTrue(const QString &key, const QString &fallback)
{
    return get(key, fallback) == QLatin1String("True");
}

bool isFalse(const QString &key, const QString &fallback)
{
    return get(key, fallback) == QLatin1String("False");
}

} // namespace Settings

QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &fallback)
{
    return Profile::read(Settings::storeFile(application), section, key, fallback);
}

bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value)
{
    return Profile::write(Settings::storeFile(application), section, key, value);
}
