#pragma once

#include <QtGlobal>

namespace kavrin::platform {

// How a TCP connection ended. The peer's end: closed in order, or reset; Qt reports both as
// "the remote host closed the connection", but data the peer sent before a reset may never
// have arrived. Our own end: in order, so that the peer gets every byte we sent. From watch()
// on this holds a second reference to the socket, so the connection is still there when Qt
// has closed its own descriptor; ended() reads its state and lets go.
class ConnectionEnd
{
public:
    ConnectionEnd() = default;
    ~ConnectionEnd();
    ConnectionEnd(const ConnectionEnd&) = delete;
    ConnectionEnd& operator=(const ConnectionEnd&) = delete;

    // At the moment the socket is connected, before anything has been read from it.
    void watch(qintptr descriptor);
    // Before our own close of a connection on which we sent: ended() then reads and drops
    // what the peer sent that nobody read (a TLS session ticket) before it lets go. A close
    // with such bytes unread is a reset, which throws away whatever of ours had not left yet;
    // without them it is an orderly close behind our last byte.
    void closeInOrder() { m_inOrder = true; }
    // Once the connection has ended, whoever ended it.
    void ended();
    // The peer reset the connection. False while it lasts, after an orderly close, and when
    // the system cannot tell.
    bool wasReset() const { return m_reset; }

private:
    void release();

    qintptr m_socket = -1;
    bool m_reset = false;
    bool m_inOrder = false;
};

} // namespace kavrin::platform
