/*
 * Gives each test a temporary folder that QTemporaryDir deletes along with the TTestFolder, builds
 * paths inside it, and reads or writes whole files as UTF-8 text.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace testing_app {

// A private folder removed with the object.
struct TTestFolder {
    QTemporaryDir Dir;
    QString Path(const QString& Name = QString()) const {
        // An empty Name gives the folder itself; any other Name is joined to it with "/".
        return Name.isEmpty() ? Dir.path() : Dir.path() + "/" + Name;
    }
    std::string StdPath(const QString& Name = QString()) const { return Path(Name).toStdString(); }
};

inline QString ReadText(const QString& FileName) {
    QFile file(FileName);
    // A file that cannot be opened reads as a null QString rather than raising.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline void WriteText(const QString& FileName, const QString& Text) {
    // Missing parent folders are created first, so a Name with subfolders can be written straight
    // away.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QFile file(FileName);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(Text.toUtf8());
}

} // namespace testing_app
