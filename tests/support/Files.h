#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Small file chores of the tests.
QByteArray readFile(const QString& path); // empty when it cannot be read
bool writeFile(const QString& path, const QByteArray& bytes);
QStringList fileNames(const QString& folder); // files, hidden ones included, by name
QByteArray randomBytes(qsizetype size);
// Gives a program started with this environment folder as its temporary folder, so that
// what a killed program leaves there goes with the test's own folder.
void setTemporaryFolder(QProcessEnvironment& environment, const QString& folder);
