#pragma once

// Lets a Windows test under Wine drive loopback hosts of the Linux test kit: it makes and stops
// update hosts and raw answer hosts, sets their files and rules, and reads what they recorded,
// through plain HTTP requests on 127.0.0.1 (the wire format: testkit/HostControlWire.h).

#include <cstdint>
#include <memory>
#include <string>

namespace kestrio::winehost {

class HostControl {
public:
    HostControl();
    ~HostControl();
    HostControl(const HostControl&) = delete;
    HostControl& operator=(const HostControl&) = delete;

    // "http://127.0.0.1:PORT/".
    std::string BaseLink() const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace kestrio::winehost
