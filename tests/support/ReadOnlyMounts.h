#pragma once

// The core of a read-only sandbox, shared by the test suites and the fuzz targets: inside a
// mount namespace of the process's own, every mount but the writable ones is remounted
// read-only. Header-only, so that the fuzz targets carry it without the test kit.

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kestrio::test {

// /proc/self/mounts writes a space in a mount point as \040.
inline std::string UnescapedMountPoint(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// False when "/" itself stays writable (errno tells why); other mounts that refuse are left.
inline bool RemountReadOnlyBut(const std::set<std::string>& writable)
{
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        point = UnescapedMountPoint(point);
        struct statvfs status {};
        if (writable.contains(point) || statvfs(point.c_str(), &status) != 0)
            continue;
        // A bind remount sets only these per-mount flags; the ones it already has are kept.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        flags |= (status.f_flag & ST_NOSUID ? MS_NOSUID : 0) | (status.f_flag & ST_NODEV ? MS_NODEV : 0)
                 | (status.f_flag & ST_NOEXEC ? MS_NOEXEC : 0) | (status.f_flag & ST_NOATIME ? MS_NOATIME : 0)
                 | (status.f_flag & ST_NODIRATIME ? MS_NODIRATIME : 0) | (status.f_flag & ST_RELATIME ? MS_RELATIME : 0);
        if (mount(nullptr, point.c_str(), nullptr, flags, nullptr) != 0 && point == "/")
            return false;
    }
    return true;
}

} // namespace kestrio::test
