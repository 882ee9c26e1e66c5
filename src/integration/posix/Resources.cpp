/*
 * Finds an embedded resource by both type and name, returning the first match's bytes or throwing
 * EResNotFound.
 */
#include "integration/Resources.h"

#include <string>

namespace kestrio {

std::span<const unsigned char> LoadResource(std::string_view type, std::string_view name)
{
    for (const NamedResource& resource : EmbeddedResources())
        if (resource.type == type && resource.name == name)
            return resource.bytes;
    throw EResNotFound("Resource " + std::string(name) + " not found");
}

} // namespace kestrio
