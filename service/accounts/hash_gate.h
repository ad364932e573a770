#pragma once

#include <chrono>
#include <cstddef>
#include <semaphore>

// Lets only a few slow password hashes run at once. Each takes 64 MiB while it runs, so a burst
// of sign-ins would otherwise cost the machine that much for every worker. A hash that waits
// longer than `longestWait` for its turn is refused with 503: the service is busy, not wrong.
class HashGate final {
public:
    HashGate(std::ptrdiff_t atOnce, std::chrono::milliseconds longestWait);

    template<class Hash> auto run(Hash hash)
    {
        const Turn turn(*this);
        return hash();
    }

private:
    class Turn final {
    public:
        explicit Turn(HashGate &gate);
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        HashGate &m_gate;
    };

    const std::chrono::milliseconds m_longestWait;
    std::counting_semaphore<> m_turns;
};
