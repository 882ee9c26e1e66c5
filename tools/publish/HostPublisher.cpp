/*
 * Writes library, installer and link releases into a host folder. PublishLibrary and
 * PublishInstaller follow the same steps. They check the version text, pack a ZIP with PackZip and
 * run it through the installer's package reader. Then they make sure the host folder exists and
 * hand the bytes to PublishRelease, which writes the package, an optional signature and the
 * version file. WriteKeyPair and ReadKeyPair connect the minisign key files to the key held in
 * PublishOptions. Errors of the file writer, package reader and key parser are rewrapped as
 * EPublishError.
 */
#include "HostPublisher.h"

#include "StampedVersion.h"

#include "library/package/Package.h"
#include "library/transfer/UpdateSignature.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/Version.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kestrio::publish {
namespace {

namespace fs = std::filesystem;

// Owner read and write only (0600), the mode the secret key file is created with.
constexpr fs::perms SecretPermissions = fs::perms::owner_read | fs::perms::owner_write;

// Binary mode keeps line ends as they are, so the key parser sees the file's exact text.
std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EPublishError("Cannot read \"" + file.string() + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Any exception of the atomic writer becomes EPublishError with the same message, so callers catch
// one error type.
void WriteHostFile(const fs::path& hostFolder, std::string_view name, std::span<const char> bytes)
{
    try {
        WriteFileAtomically(hostFolder / name, bytes);
    } catch (const std::exception& error) {
        throw EPublishError(error.what());
    }
}

void PrepareHostFolder(const fs::path& hostFolder)
{
    // The error of create_directories is not checked. The is_directory test after it decides, so a
    // folder that exists already passes and a path taken by a regular file fails.
    std::error_code error;
    fs::create_directories(hostFolder, error);
    if (!fs::is_directory(hostFolder, error))
        throw EPublishError("The host folder \"" + hostFolder.string() + "\" cannot be made");
}

// The installer takes the package only as it would unpack it: the same refusals here.
void CheckWithInstallerReader(std::span<const char> package)
{
    // Only EPackageError is turned into EPublishError; other exceptions pass through unchanged.
    try {
        TPackage(package).Verify({});
    } catch (const EPackageError& error) {
        throw EPublishError(std::string("The installer would refuse the package: ") + error.what());
    }
}

// Package, signature, then version text, each renamed into place whole.
void PublishRelease(std::string_view packageName, std::span<const char> package, std::string_view versionFile,
                    const std::string& versionText, const PublishOptions& options)
{
    WriteHostFile(options.hostFolder, packageName, package);
    // Each package has its own signature file, named by the package name plus SignatureFileSuffix.
    const std::string signatureName = std::string(packageName) + std::string(SignatureFileSuffix);
    if (options.key) {
        // The trusted comment is built from the package name and version text, so both are bound
        // to this package's signature.
        const std::string signature = SignFile(*options.key, package, PackageTrustedComment(packageName, versionText));
        WriteHostFile(options.hostFolder, signatureName, signature);
    } else {
        // A signature of the previous release would only make a signed installer refuse this one.
        std::error_code ignored;
        // Removal errors, a missing file included, are ignored.
        fs::remove(options.hostFolder / signatureName, ignored);
    }
    WriteHostFile(options.hostFolder, versionFile, versionText);
}

} // namespace

fs::path WriteKeyPair(const fs::path& secretKeyFile)
{
    const MinisignKeyPair pair = GenerateKeyPair();
    fs::path publicKeyFile = secretKeyFile;
    // The public key file takes the secret file's name with ".pub" as extension. For "key.sec"
    // that gives "key.pub", but a secret file named "key.pub" would equal it, so ".pub" is
    // appended instead, giving "key.pub.pub".
    publicKeyFile.replace_extension(".pub");
    if (publicKeyFile == secretKeyFile)
        publicKeyFile += ".pub";
    std::error_code error;
    // The public file is checked before anything is written, so an existing one stops the command
    // before a new secret key file is made.
    if (fs::exists(publicKeyFile, error))
        throw EPublishError("\"" + publicKeyFile.string() + "\" exists already; a key pair is never replaced");
    const std::string secret = SecretKeyFileText(pair);
    if (!WriteNewFileAtomically(secretKeyFile, secret, SecretPermissions))
        throw EPublishError("\"" + secretKeyFile.string() + "\" exists already or cannot be written");
    const std::string publicText = PublicKeyFileText(pair.publicKey);
    // A failure here leaves the secret key file already written.
    if (!WriteNewFileAtomically(publicKeyFile, publicText, RegularPermissions))
        throw EPublishError("\"" + publicKeyFile.string() + "\" cannot be written");
    return publicKeyFile;
}

MinisignKeyPair ReadKeyPair(const fs::path& secretKeyFile)
{
    // Read failures already come as EPublishError from ReadText; only parse errors are rewrapped
    // with the file name.
    try {
        return ParseSecretKeyFile(ReadText(secretKeyFile));
    } catch (const EMinisignError& error) {
        throw EPublishError("\"" + secretKeyFile.string() + "\" is refused: " + error.what());
    }
}

void PublishLibrary(const fs::path& folder, const std::string& version, const PublishOptions& options)
{
    try {
        // The result is discarded: the call only tests that the installer's version parser accepts
        // the text.
        StrToLibVersion(version);
    } catch (const EConvertError& error) {
        throw EPublishError("The library version \"" + version + "\" cannot be read by the installer: " + error.what());
    }
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw EPublishError("\"" + folder.string() + "\" is no folder");
    if (!fs::is_regular_file(folder / MergerFileName, error))
        throw EPublishError("The library folder has no " + std::string(MergerFileName) + " at its root");
    // Packing and the reader check come before the host folder is touched, so a refused package
    // leaves the host unchanged.
    const std::vector<char> package = PackZip(FolderInputs(folder), options.progress);
    CheckWithInstallerReader(package);
    PrepareHostFolder(options.hostFolder);
    PublishRelease(LibraryPackageFileName, package, LibraryVersionFileName, version, options);
}

void PublishInstaller(const fs::path& executable, const PublishOptions& options)
{
    const FileVersion stamp = ReadStampedVersion(executable);
    const std::string version
        = std::to_string(stamp.major) + "." + std::to_string(stamp.minor) + "." + std::to_string(stamp.release);
    // The text is built first so the message can show it. Each part must fit 0 to 255, so a stamp
    // 1.256.0 is refused.
    if (stamp.major > 255 || stamp.minor > 255 || stamp.release > 255)
        throw EPublishError("The installer's version " + version + " does not fit the host's version text");
    const std::vector<char> package
        = PackZip({{std::string(InstallerFileName), executable, 0755}}, options.progress);
    CheckWithInstallerReader(package);
    PrepareHostFolder(options.hostFolder);
    PublishRelease(InstallerPackageFileName, package, InstallerVersionFileName, version, options);
}

void PublishLink(const std::string& link, const fs::path& hostFolder)
{
    // Requires an http or https scheme and a final slash. Any control character, space or DEL
    // anywhere refuses the link, as does a link without its trailing slash.
    const bool usable = (link.starts_with("http://") || link.starts_with("https://")) && link.ends_with('/')
        && std::none_of(link.begin(), link.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
    if (!usable)
        throw EPublishError("The installer cannot use the link \"" + link
                            + "\": it must be an http:// or https:// link ending in /, without blanks");
    PrepareHostFolder(hostFolder);
    WriteHostFile(hostFolder, HostLinkFileName, link);
}

} // namespace kestrio::publish
