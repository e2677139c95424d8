#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace kavrin::platform {

// One running copy per key for this user on this desktop. The first copy holds a lock
// file and answers on a local socket; a later start with the same key finds the lock,
// asks the first copy to come to the front, lets it take the foreground (Windows allows
// that only to a process the foreground one allows it to), and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // key: letters, digits and '-' only; copies with the same key are one.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);

    // True when this is the only copy: from now on it answers later starts. False when
    // another copy runs and has been asked to come to the front: this one should end.
    // Also true when the other copy does not answer within answerTimeoutMs: two copies are
    // better than none that the user can reach.
    bool claim(int answerTimeoutMs = 10000);

Q_SIGNALS:
    // A later start asked this copy to come to the front.
    void frontRequested();

private:
    void answer();
    bool askToComeToFront(int timeoutMs);

    QString m_name;
    QLockFile m_lock;
    QLocalServer m_server;
};

} // namespace kavrin::platform
