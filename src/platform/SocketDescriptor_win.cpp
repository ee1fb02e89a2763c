#include "platform/SocketDescriptor.h"

#include <winsock2.h>

// A socket is duplicated for this same process through its protocol information; the copy
// refers to the same connection and stays open when the original is closed.
qintptr DuplicateSocketDescriptor(qintptr descriptor) {
    WSAPROTOCOL_INFOW info{};
    if (::WSADuplicateSocketW(static_cast<SOCKET>(descriptor), ::GetCurrentProcessId(), &info) !=
        0) {
        return -1;
    }
    const SOCKET copy = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO,
                                     &info, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return copy == INVALID_SOCKET ? -1 : static_cast<qintptr>(copy);
}

void CloseSocketDescriptor(qintptr descriptor) {
    ::closesocket(static_cast<SOCKET>(descriptor));
}
