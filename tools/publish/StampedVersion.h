#pragma once

#include "integration/ExecutableVersion.h"

#include <filesystem>

namespace kestrio::publish {

// The version stamp of a Linux (ELF) or Windows (PE) build of the installer; raises
// EPublishError when the file has none.
FileVersion ReadStampedVersion(const std::filesystem::path& executable);

} // namespace kestrio::publish
