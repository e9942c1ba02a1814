// Sends the beacons of many simulated peers to one discovery port, spread evenly over time:
// every peer its own id, name and port, the whole set once per round. With PROBE_PORT it also
// asks the instance's receiver for a path it does not serve, one request after another, and
// times each answer: the receiver answers on the instance's event loop, so an answer that is
// late shows how long the loop was busy with something else.
//   beacon_flood_driver ADDRESS PEERS DATAGRAMS_PER_SECOND SECONDS [PROBE_PORT]
// PEERS 0 sends nothing (an idle measurement). Prints "sent N", then "probe MS" per answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a probe that gets no answer counts as.
constexpr double probeTimeoutMs = 5000;
// The pause between one answer and the next request.
constexpr auto probePause = std::chrono::milliseconds(10);

// The Content-Length of an answer's head, or 0.
size_t contentLength(std::string head)
{
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto at = head.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

// Milliseconds from connecting to the end of the answer, or the time-out.
double probeOnce(const sockaddr_in &receiver)
{
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return probeTimeoutMs;
    timeval timeout{int(probeTimeoutMs / 1000), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool answered = false;
    const std::string request =
        "GET /flood-probe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&receiver), sizeof receiver) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        std::string answer;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, size_t(got));
            const auto headEnd = answer.find("\r\n\r\n");
            if (headEnd != std::string::npos &&
                answer.size() >= headEnd + 4 + contentLength(answer.substr(0, headEnd))) {
                answered = true;
                break;
            }
        }
    }
    ::close(fd);
    if (!answered)
        return probeTimeoutMs;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr,
                     "usage: %s ADDRESS PEERS DATAGRAMS_PER_SECOND SECONDS [PROBE_PORT]\n",
                     argv[0]);
        return 2;
    }
    const int peers = std::atoi(argv[2]);
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    const int probePort = argc == 6 ? std::atoi(argv[5]) : 0;
    if (peers < 0 || (peers > 0 && rate <= 0) || seconds <= 0 || seconds > 600 ||
        probePort < 0 || probePort > 65535) {
        std::fprintf(stderr, "peers >= 0, a positive rate, at most 600 seconds, a port\n");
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

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds));
    std::vector<double> probes;
    std::thread prober;
    if (probePort > 0) {
        sockaddr_in receiver = target;
        receiver.sin_port = htons(uint16_t(probePort));
        prober = std::thread([&probes, receiver, end] {
            while (Clock::now() < end) {
                probes.push_back(probeOnce(receiver));
                std::this_thread::sleep_for(probePause);
            }
        });
    }

    long sent = 0;
    if (peers > 0) {
        const auto step = std::chrono::duration<double>(1.0 / rate);
        for (auto next = start; next < end;
             next += std::chrono::duration_cast<Clock::duration>(step)) {
            std::this_thread::sleep_until(next);
            const int peer = int(sent % peers);
            const std::string beacon =
                R"({"protocol":"tovaro-v1","id":"flood-)" + std::to_string(peer) +
                R"(","name":"Flood peer )" + std::to_string(peer) +
                R"(","platform":"windows","transferPort":)" + std::to_string(20000 + peer) +
                R"(,"wifi":true,"bluetooth":false})";
            if (::sendto(fd, beacon.data(), beacon.size(), 0,
                         reinterpret_cast<sockaddr *>(&target),
                         sizeof target) == ssize_t(beacon.size()))
                ++sent;
        }
    }
    if (prober.joinable())
        prober.join();
    ::close(fd);
    std::printf("sent %ld\n", sent);
    for (const double ms : probes)
        std::printf("probe %.3f\n", ms);
    return 0;
}
