/*
 * Applies loss, duplication, reordering and delay to outgoing datagrams, driven by a seeded
 * pseudo-random sequence. ProcessImpairment parses VARROW_NET_IMPAIR once per process. An
 * Impairment built from a setting drops or copies each datagram in Submit and holds the copies
 * with a due time. TakeDue then removes the ones whose time has come, in due order and then send
 * order, so the same seed and calls give the same outcome.
 */
#include "lib/netsock/impairment.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace netsock {

bool ParseImpairment(const char* text, ImpairmentSetting* out) {
    ImpairmentSetting s;
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string entry = all.substr(start, end - start);
        // Moving past the comma lets a trailing comma end the loop and lets empty entries such as
        // ",," be skipped.
        start = end + 1;
        if (entry.empty()) continue;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = entry.substr(0, eq);
        const char* value = entry.c_str() + eq + 1;
        char* stop = nullptr;
        if (key == "loss" || key == "reorder" || key == "dup") {
            const double p = std::strtod(value, &stop);
            // The negated range test also rejects NaN, and text after the number, as in "0.5x",
            // fails through *stop.
            if (stop == value || *stop != '\0' || !(p >= 0.0 && p <= 1.0)) return false;
            (key == "loss" ? s.loss : key == "reorder" ? s.reorder : s.dup) = p;
        } else if (key == "delay") {
            const unsigned long ms = std::strtoul(value, &stop, 10);
            if (stop == value || *stop != '\0' || ms > 60000) return false;
            s.delay = static_cast<uint32_t>(ms);
        } else if (key == "seed") {
            s.seed = std::strtoull(value, &stop, 10);
            if (stop == value || *stop != '\0') return false;
        } else {
            return false;
        }
    }
    // A seed alone does not activate anything: "seed=7" parses but leaves active false.
    s.active = s.loss > 0 || s.reorder > 0 || s.dup > 0 || s.delay > 0;
    *out = s;
    return true;
}

const ImpairmentSetting& ProcessImpairment() {
    // The lambda runs once, on the first call, even with concurrent callers.
    static const ImpairmentSetting setting = [] {
        ImpairmentSetting s;
        const char* text = std::getenv("VARROW_NET_IMPAIR");
        if (text && !ParseImpairment(text, &s)) {
            std::fprintf(stderr, "netsock: VARROW_NET_IMPAIR \"%s\" is not understood; no impairment\n", text);
            s = ImpairmentSetting();
        }
        return s;
    }();
    return setting;
}

Impairment::Impairment(const ImpairmentSetting& setting)
    : m_setting(setting), m_state(setting.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // A zero state would keep xorshift at zero forever, so it becomes 1.
    if (m_state == 0) m_state = 1;
}

double Impairment::Next() {
    // xorshift64*
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const uint64_t r = m_state * 0x2545F4914F6CDD1Dull;
    // The top 53 bits of r, scaled by 2^-53, give a value in [0, 1).
    return static_cast<double>(r >> 11) * (1.0 / 9007199254740992.0);
}

void Impairment::Submit(uint64_t now, const Endpoint& to, const void* data, size_t size) {
    // Draws come in a fixed order (loss, dup, then reorder per copy), so outcomes depend only on
    // the seed and the call sequence.
    if (Next() < m_setting.loss) return;
    const int copies = Next() < m_setting.dup ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        uint64_t wait = m_setting.delay;
        // With delay=20 a reordered copy waits 40 ms. With delay=0 it waits 10 ms, so later
        // datagrams still overtake it.
        if (Next() < m_setting.reorder) wait += std::max<uint32_t>(m_setting.delay, 10);
        // m_order grows per copy, so copies with equal due times keep their submission order.
        Held h{now + wait, m_order++, to, {}};
        h.data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
        m_held.push_back(std::move(h));
    }
}

std::vector<Impairment::Held> Impairment::TakeDue(uint64_t now) {
    std::vector<Held> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    // Entries are collected in list order, so sorting is needed to order them by due time and then
    // by send order.
    std::stable_sort(due.begin(), due.end(), [](const Held& a, const Held& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    return due;
}

}  // namespace netsock
