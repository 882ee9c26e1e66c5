#pragma once

#include <filesystem>
#include <string_view>

namespace kestrio {

inline constexpr std::string_view LibraryName = "Kestrio Autogen Library";
inline constexpr std::string_view ApplicationTitle = "Kestrio Library Installer";
inline constexpr std::string_view DocumentsFolderId = "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}";
inline constexpr std::string_view DesktopFolderId = "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}";
inline constexpr std::string_view ProfileFolderId = "{5E6C858F-0E22-4760-9AFE-EA3317B67173}";
inline constexpr std::string_view LocalAppDataFolderId = "{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}";

inline constexpr std::string_view AddonsFolderName = "Prepar3D v4 Add-ons";
inline constexpr std::string_view AddonXmlFileName = "add-on.xml";
inline constexpr std::string_view InstallerFileName = "KestrioLibraryInstaller.exe";
inline constexpr std::string_view UpdaterFileName = "update.exe";
inline constexpr std::string_view ReplacementFileName = "KestrioLibraryInstaller.exe_";
inline constexpr std::string_view MergerFileName = "AutogenConfigurationMerger.exe";
inline constexpr std::string_view MergerDataFolderName = "AutogenConfigurationMerger";

// Hidden names the installer keeps for itself in the folders it works in: the record of a
// library change (in the home folder), the change's staging and backup folders, the file of a
// folder lock where the system cannot lock the folder itself, and a package's unpack folders.
inline constexpr std::string_view JournalName = ".kestrio-change";
inline constexpr std::string_view StagingName = ".kestrio-staging";
inline constexpr std::string_view BackupName = ".kestrio-backup";
inline constexpr std::string_view FolderLockName = ".kestrio-lock";
inline constexpr std::string_view UnpackFolderPrefix = ".kestrio-unpack-";

// The files of the update host, below its base link.
inline constexpr std::string_view HostLinkFileName = "hostupdatelink";
inline constexpr std::string_view InstallerVersionFileName = "version_ktcenter";
inline constexpr std::string_view InstallerPackageFileName = "KestrioCentral.zip";
inline constexpr std::string_view LibraryVersionFileName = "version_library";
inline constexpr std::string_view LibraryPackageFileName = "KestrioAutogenLib.zip";

// The first argument that selects the unattended run, of the installer and of the updater.
inline constexpr std::string_view UnattendedArgument = "auto";

// The updater carried inside the installer: the type and name of its payload.
inline constexpr std::string_view UpdaterPayloadType = "UPD";
inline constexpr std::string_view UpdaterPayloadName = "EXE";

inline constexpr std::string_view SettingsKey = "\\Software\\Kestrio\\Kestrio Autogen Library";
inline constexpr std::string_view HostUpdateLinkValue = "HostUpdateLink";
inline constexpr std::string_view ManuallyWarningValue = "ManuallyWarning";

// Relative to the Documents folder, with the system's own separator.
inline std::filesystem::path HomeFolderRelPath()
{
    return std::filesystem::path(AddonsFolderName) / LibraryName;
}
inline std::filesystem::path AddonXmlRelPath() { return HomeFolderRelPath() / AddonXmlFileName; }
inline std::filesystem::path InstallerRelPath() { return HomeFolderRelPath() / InstallerFileName; }

} // namespace kestrio
