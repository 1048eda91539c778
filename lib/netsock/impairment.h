// The deterministic impairment of a datagram socket (see datagram_socket.h).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "lib/netsock/datagram_socket.h"

namespace netsock {

struct ImpairmentSetting {
    double loss = 0.0;
    double reorder = 0.0;
    double dup = 0.0;
    uint32_t delay = 0;  // milliseconds
    uint64_t seed = 1;
    bool active = false;
};

// Parses "loss=0.1,reorder=0.25,delay=20,dup=0.01,seed=7"; false on an unknown
// key or a value out of range (probabilities 0..1).
bool ParseImpairment(const char* text, ImpairmentSetting* out);
// VARROW_NET_IMPAIR, read once per process (a text that does not parse is
// reported and ignored).
const ImpairmentSetting& ProcessImpairment();

class Impairment {
public:
    struct Held {
        uint64_t due;  // milliseconds
        uint64_t order;
        Endpoint to;
        std::vector<unsigned char> data;
    };

    explicit Impairment(const ImpairmentSetting& setting);
    // Decides the fate of one datagram sent at `now`: appended to the held list
    // (possibly twice) or dropped; datagrams due at once are held with due = now.
    void Submit(uint64_t now, const Endpoint& to, const void* data, size_t size);
    // Takes the held datagrams due by `now`, in due order (then send order).
    std::vector<Held> TakeDue(uint64_t now);
    size_t HeldCount() const { return m_held.size(); }

private:
    double Next();  // uniform in [0, 1)

    ImpairmentSetting m_setting;
    uint64_t m_state;
    uint64_t m_order = 0;
    std::deque<Held> m_held;
};

}  // namespace netsock
