#pragma once

#include <QtGlobal>

namespace kavrin::platform {

// How the peer ended a TCP connection: closed in order, or reset. Qt reports both as "the
// remote host closed the connection", but data the peer sent before a reset may never have
// arrived. From watch() on this holds a second reference to the socket, so the connection's
// state is still there when Qt has closed its own descriptor; ended() reads it and lets go.
class ConnectionEnd
{
public:
    ConnectionEnd() = default;
    ~ConnectionEnd();
    ConnectionEnd(const ConnectionEnd&) = delete;
    ConnectionEnd& operator=(const ConnectionEnd&) = delete;

    // At the moment the socket is connected, before anything has been read from it.
    void watch(qintptr descriptor);
    // Once the connection has ended, whoever ended it.
    void ended();
    // The peer reset the connection. False while it lasts, after an orderly close, and when
    // the system cannot tell.
    bool wasReset() const { return m_reset; }

private:
    void release();

    qintptr m_socket = -1;
    bool m_reset = false;
};

} // namespace kavrin::platform
