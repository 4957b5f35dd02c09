#include "settings/settings.h"

#include "settings/mod_clock.h"
#include "store/profile.h"

#include <QDir>

static QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg;
}

namespace Settings {

QString storeFile(const QString &application)
{
    return configHome() + QStringLiteral("/vocadia/") + application + QStringLiteral(".ini");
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
