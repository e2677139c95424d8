#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A copy of the built program in a folder of its own, as an installation holds it: the
// program makes its transfer folder beside it, and a qt.conf beside it can leave the SQLite
// driver out of the plugins that the program finds.
class InstalledProgram
{
public:
    explicit InstalledProgram(const QString& builtProgram);

    // Empty when the copy is ready.
    const QString& error() const { return m_error; }
    QString folder() const;
    QString executable() const;
    QString transferFolder() const;

    // Gives the copy every plugin of its Qt but the SQL drivers, and no other place to look
    // for plugins: the environment to start it in loses the variables that name one.
    bool leaveOutSqlDrivers(QProcessEnvironment& environment);

private:
    QTemporaryDir m_dir;
    QString m_fileName;
    QString m_error;
};
