// The least a later start can cost: the same hand-off frame sent with POSIX
// calls alone, no Qt, to the running window's socket, waiting for its
// acknowledgement like the program does. Timed beside the real executable
// (bench/handoff.sh) it is the floor for a sender of its own.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

int main(int argc, char *argv[])
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    char cwd[4096];
    if (!runtime || !getcwd(cwd, sizeof cwd))
        return 2;
    std::string payload;
    for (int i = 1; i < argc; ++i)
        payload += (argv[i][0] == '/' ? std::string() : std::string(cwd) + '/') + argv[i] + "\r\n";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = std::string(runtime) + "/quillet";
    if (path.size() >= sizeof address.sun_path)
        return 2;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return 2;
    // Kind, payload length and deadline (monotonic milliseconds), little-endian.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t deadline = std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + 4000;
    const std::int32_t kind = 1;
    const std::uint32_t length = std::uint32_t(payload.size());
    char header[16];
    std::memcpy(header, &kind, 4);
    std::memcpy(header + 4, &length, 4);
    std::memcpy(header + 8, &deadline, 8);
    const std::string frame = std::string(header, sizeof header) + payload;
    char answer = 0;
    const bool taken = write(fd, frame.data(), frame.size()) == ssize_t(frame.size()) && read(fd, &answer, 1) == 1
        && answer == '\x06';
    close(fd);
    return taken ? 0 : 1;
}
