// The flood benchmark's floor: a reader that only splits lines and answers PING, with no decoding and no display.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// send may take just part of the data, so the loop goes on until nothing is left. False can come
// after some bytes have already gone out. MSG_NOSIGNAL turns a closed peer into an error result
// instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int port = argc > 1 ? std::atoi(argv[1]) : 6667;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        std::perror("flood_floor: connect");
        return 1;
    }
    const char login[] = "NICK floor\r\nUSER floor 0 * :floor\r\n";
    // The size less one leaves out the literal's closing NUL.
    if (!SendAll(fd, login, sizeof login - 1))
        return 1;
    // A line longer than the buffer is dropped, as a client drops what it cannot hold.
    std::vector<char> buffer(1 << 16);
    size_t held = 0;
    for (;;) {
        // With no room left, recv would be asked for zero bytes, and its 0 would read as the
        // server closing.
        if (held == buffer.size())
            held = 0;
        const ssize_t n = ::recv(fd, buffer.data() + held, buffer.size() - held, 0);
        if (n <= 0)
            return 0;
        held += size_t(n);
        size_t start = 0;
        while (const void* found = std::memchr(buffer.data() + start, '\n', held - start)) {
            const size_t end = size_t(static_cast<const char*>(found) - buffer.data());
            if (end - start >= 5 && std::memcmp(buffer.data() + start, "PING ", 5) == 0) {
                std::string pong = "PONG ";
                // Copies from behind "PING " through the LF, so the reply keeps its line end:
                // "PING :x\r\n" has end 8 and gives the 4 bytes ":x\r\n".
                pong.append(buffer.data() + start + 5, end + 1 - start - 5);
                if (!SendAll(fd, pong.data(), pong.size()))
                    return 1;
            }
            start = end + 1;
        }
        // The unfinished line moves to the front for the next recv to complete; the ranges may
        // overlap, hence memmove.
        std::memmove(buffer.data(), buffer.data() + start, held - start);
        held -= start;
    }
}
