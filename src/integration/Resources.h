#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

namespace kestrio {

struct NamedResource {
    std::string_view type;
    std::string_view name;
    std::span<const unsigned char> bytes;
};

// Defined by the payload table that the build links into each executable.
std::span<const NamedResource> EmbeddedResources();

class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of the resource; EResNotFound "Resource <name> not found" when it is missing.
std::span<const unsigned char> LoadResource(std::string_view type, std::string_view name);

} // namespace kestrio
