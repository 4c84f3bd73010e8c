#pragma once
// Remembered folders and other settings of a test run go to a folder of its own that is removed at
// exit, never to the user's configuration.
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace moyin::test {

// Call before anything reads or writes settings; returns the folder that holds them.
inline QString UseTemporarySettings() {
    QStandardPaths::setTestModeEnabled(true);
    static QTemporaryDir folder;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.path());
        QSettings::setPath(format, QSettings::SystemScope, folder.path());
    }
    return folder.path();
}

} // namespace moyin::test
