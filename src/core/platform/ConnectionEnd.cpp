#include "platform/ConnectionEnd.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kavrin::platform {

#ifdef Q_OS_WIN

namespace {

// A call on the socket failed for another reason than that it would have to wait.
bool failed(int result)
{
    return result == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

} // namespace

void ConnectionEnd::watch(qintptr descriptor)
{
    release();
    m_reset = false;
    WSAPROTOCOL_INFOW info;
    if (WSADuplicateSocketW(SOCKET(descriptor), GetCurrentProcessId(), &info) != 0)
        return;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (copy != INVALID_SOCKET)
        m_socket = qintptr(copy);
}

void ConnectionEnd::ended()
{
    if (m_socket == -1)
        return;
    const SOCKET copy = SOCKET(m_socket);
    // Nothing to read yet: the peer has not ended the connection, we have.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(copy, &readable);
    timeval now { 0, 0 };
    if (select(0, &readable, nullptr, nullptr, &now) == 1) {
        // Held open by our copy, a connection the peer closed in order reads as its end and
        // still takes a send; a reset one fails both. Windows keeps the reset for every
        // receive, Wine only for the first (Qt's), but then refuses the send, with the reset
        // or as shut down. Any such failure counts: the data may not all have come.
        char byte = 0;
        m_reset = failed(recv(copy, &byte, 1, MSG_PEEK)) || failed(send(copy, &byte, 0, 0));
    }
    release();
}

void ConnectionEnd::release()
{
    if (m_socket != -1)
        closesocket(SOCKET(m_socket));
    m_socket = -1;
}

#else

void ConnectionEnd::watch(qintptr descriptor)
{
    release();
    m_reset = false;
    m_socket = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

void ConnectionEnd::ended()
{
    if (m_socket == -1)
        return;
    // Held open by our copy, a connection the peer closed in order waits in CLOSE_WAIT; a
    // reset one is closed.
    tcp_info info {};
    socklen_t size = sizeof info;
    m_reset = ::getsockopt(int(m_socket), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
    release();
}

void ConnectionEnd::release()
{
    if (m_socket != -1)
        ::close(int(m_socket));
    m_socket = -1;
}

#endif

ConnectionEnd::~ConnectionEnd()
{
    release();
}

} // namespace kavrin::platform
