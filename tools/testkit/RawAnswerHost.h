#pragma once

// A loopback host that answers every request with bytes given verbatim, for answers no HTTP
// server library would write (folded or broken headers, garbage). Used where UpdateHost's
// well-formed answers cannot show a fault.

#include <cstdint>
#include <memory>
#include <string>

namespace kestrio::testkit {

class RawAnswerHost {
public:
    // Each connection gets answer once its request head has arrived, then is closed.
    explicit RawAnswerHost(std::string answer);
    ~RawAnswerHost();
    RawAnswerHost(const RawAnswerHost&) = delete;
    RawAnswerHost& operator=(const RawAnswerHost&) = delete;

    std::uint16_t Port() const;
    // "http://127.0.0.1:PORT/name".
    std::string Link(const std::string& name) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace kestrio::testkit
