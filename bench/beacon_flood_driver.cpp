// Sends the beacons of many simulated peers to one discovery port, spread evenly over time:
// every peer its own id, name and port, the whole set once per round.
//   beacon_flood_driver ADDRESS PEERS DATAGRAMS_PER_SECOND SECONDS
// Prints how many datagrams it sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ADDRESS PEERS DATAGRAMS_PER_SECOND SECONDS\n", argv[0]);
        return 2;
    }
    const int peers = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    if (peers < 1 || rate <= 0 || seconds <= 0 || seconds > 600) {
        std::fprintf(stderr, "peers >= 1, a positive rate and at most 600 seconds\n");
        return 2;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(47872);
    if (inet_pton(AF_INET, argv[1], &target.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        std::perror("socket");
        return 1;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    const auto step = std::chrono::duration<double>(1.0 / rate);
    long sent = 0;
    for (auto next = start; next < end; next += std::chrono::duration_cast<Clock::duration>(step)) {
        std::this_thread::sleep_until(next);
        const int peer = int(sent % peers);
        const std::string beacon =
            R"({"protocol":"tovaro-v1","id":"flood-)" + std::to_string(peer) +
            R"(","name":"Flood peer )" + std::to_string(peer) +
            R"(","platform":"windows","transferPort":)" + std::to_string(20000 + peer) +
            R"(,"wifi":true,"bluetooth":false})";
        if (::sendto(fd, beacon.data(), beacon.size(), 0, reinterpret_cast<sockaddr *>(&target),
                     sizeof target) == ssize_t(beacon.size()))
            ++sent;
    }
    ::close(fd);
    std::printf("%ld\n", sent);
    return 0;
}
