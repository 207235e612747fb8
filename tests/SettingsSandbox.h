#pragma once

// Points the program's settings (OpenMorvexSettings) at a folder of the test's own, so that
// no test reads or writes the user's real settings: the file FOLDER/Morvex/Tools.conf on
// every platform. QSettings::setPath moves the native store of the text-file platforms; the
// Windows registry it cannot move, so there the program is told the folder by its variable.

#include "core/defreg.h"

#include <QSettings>
#include <QString>

inline void SandboxSettings(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
#ifdef Q_OS_WIN
    qputenv(kSettingsFolderVariable, folder.toUtf8());
#endif
}
