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

namespace {

// Bounds what is dropped before an orderly close; a peer that keeps sending gets its reset.
constexpr int maxUnreadReads = 64;

#ifdef Q_OS_WIN

// A call on the socket failed for another reason than that it would have to wait.
bool failed(int result)
{
    return result == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK;
}

// Something to read, or the peer's end, is there now.
bool readableNow(SOCKET socket)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval now { 0, 0 };
    return select(0, &readable, nullptr, nullptr, &now) == 1;
}

qintptr copyOf(qintptr descriptor)
{
    WSAPROTOCOL_INFOW info;
    if (WSADuplicateSocketW(SOCKET(descriptor), GetCurrentProcessId(), &info) != 0)
        return -1;
    const SOCKET copy = WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    return copy == INVALID_SOCKET ? -1 : qintptr(copy);
}

bool wasResetByPeer(qintptr socket)
{
    const SOCKET copy = SOCKET(socket);
    // Nothing to read yet: the peer has not ended the connection, we have.
    if (!readableNow(copy))
        return false;
    // Held open by our copy, a connection the peer closed in order reads as its end and
    // still takes a send; a reset one fails both. Windows keeps the reset for every
    // receive, Wine only for the first (Qt's), but then refuses the send, with the reset
    // or as shut down. Any such failure counts: the data may not all have come.
    char byte = 0;
    return failed(recv(copy, &byte, 1, MSG_PEEK)) || failed(send(copy, &byte, 0, 0));
}

// What the peer sent and nobody read, dropped; whatever is there now, without waiting.
void dropUnread(qintptr socket)
{
    const SOCKET copy = SOCKET(socket);
    char bytes[4096];
    for (int reads = 0; reads < maxUnreadReads; ++reads) {
        if (!readableNow(copy) || recv(copy, bytes, sizeof bytes, 0) <= 0)
            return;
    }
}

void closeCopy(qintptr socket)
{
    closesocket(SOCKET(socket));
}

#else

qintptr copyOf(qintptr descriptor)
{
    return ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
}

bool wasResetByPeer(qintptr socket)
{
    // Held open by our copy, a connection the peer closed in order waits in CLOSE_WAIT; a
    // reset one is closed.
    tcp_info info {};
    socklen_t size = sizeof info;
    return ::getsockopt(int(socket), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE;
}

// What the peer sent and nobody read, dropped; whatever is there now, without waiting.
void dropUnread(qintptr socket)
{
    char bytes[4096];
    for (int reads = 0; reads < maxUnreadReads; ++reads) {
        if (::recv(int(socket), bytes, sizeof bytes, MSG_DONTWAIT) <= 0)
            return;
    }
}

void closeCopy(qintptr socket)
{
    ::close(int(socket));
}

#endif

} // namespace

void ConnectionEnd::watch(qintptr descriptor)
{
    release();
    m_reset = false;
    m_inOrder = false;
    m_socket = copyOf(descriptor);
}

void ConnectionEnd::ended()
{
    if (m_socket == -1)
        return;
    m_reset = wasResetByPeer(m_socket);
    if (m_inOrder)
        dropUnread(m_socket);
    release();
}

void ConnectionEnd::release()
{
    if (m_socket != -1)
        closeCopy(m_socket);
    m_socket = -1;
}

ConnectionEnd::~ConnectionEnd()
{
    release();
}

} // namespace kavrin::platform
