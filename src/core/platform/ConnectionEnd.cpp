#include "platform/ConnectionEnd.h"

#ifdef Q_OS_WIN
// winsock2.h first: the IP helper's headers otherwise pull in the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <optional>
#include <vector>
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

quint16 portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// Reads the system's table of the TCP connections of one address family into buffer.
bool readTcpTable(ULONG family, std::vector<char>& buffer)
{
    ULONG size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size + 4096);
        size = ULONG(buffer.size());
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
    }
    return result == NO_ERROR;
}

template<typename Table>
std::optional<DWORD> stateIn(const std::vector<char>& buffer, quint16 localPort, quint16 peerPort)
{
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const auto& row = table->table[i];
        if (ntohs(u_short(row.dwLocalPort)) == localPort && ntohs(u_short(row.dwRemotePort)) == peerPort)
            return row.dwState;
    }
    return std::nullopt;
}

// The state of the connection between the two ports, from the system's tables of both
// address families; readable is false when neither table could be read.
std::optional<DWORD> tcpState(quint16 localPort, quint16 peerPort, bool& readable)
{
    std::vector<char> buffer;
    readable = false;
    if (readTcpTable(AF_INET, buffer)) {
        readable = true;
        if (const auto state = stateIn<MIB_TCPTABLE_OWNER_PID>(buffer, localPort, peerPort))
            return state;
    }
    if (readTcpTable(AF_INET6, buffer)) {
        readable = true;
        return stateIn<MIB_TCP6TABLE_OWNER_PID>(buffer, localPort, peerPort);
    }
    return std::nullopt;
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
    if (copy == INVALID_SOCKET)
        return;
    sockaddr_storage local {};
    sockaddr_storage peer {};
    int localSize = sizeof local;
    int peerSize = sizeof peer;
    if (getsockname(copy, reinterpret_cast<sockaddr*>(&local), &localSize) != 0
        || getpeername(copy, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        closesocket(copy);
        return;
    }
    m_localPort = portOf(local);
    m_peerPort = portOf(peer);
    m_socket = qintptr(copy);
}

void ConnectionEnd::ended()
{
    if (m_socket == -1)
        return;
    // Held open by our copy, a connection the peer closed in order waits in CLOSE_WAIT; a
    // reset one is gone from the table.
    bool readable = false;
    const std::optional<DWORD> state = tcpState(m_localPort, m_peerPort, readable);
    m_reset = readable && (!state || *state == MIB_TCP_STATE_CLOSED || *state == MIB_TCP_STATE_DELETE_TCB);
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
