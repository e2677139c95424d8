/*
 * Small file helpers for the tests: whole-file reads and writes, a sorted file listing, random
 * bytes, and sending a child's temporary files to a chosen folder.
 */
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as failure too, not only a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList fileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

void setTemporaryFolder(QProcessEnvironment& environment, const QString& folder)
{
    // All three are set because Unix programs usually read TMPDIR and Windows ones TEMP or TMP.
    for (const char* variable : { "TMPDIR", "TEMP", "TMP" })
        environment.insert(QLatin1String(variable), QDir::toNativeSeparators(folder));
}
