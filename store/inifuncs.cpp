/*
 * Thin wrappers that pass each read and write of a profile value straight to Profile::read and
 * Profile::write.
 */
#include "store/inifuncs.h"

#include "store/profile.h"

QString GetINI(const QString &file, const QString &section, const QString &key,
               const QString &fallback)
{
    return Profile::read(file, section, key, fallback);
}

bool WriteINI(const QString &file, const QString &section, const QString &key, const QString &value)
{
    return Profile::write(file, section, key, value);
}
