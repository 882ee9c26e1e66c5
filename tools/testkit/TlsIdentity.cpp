#include "TlsIdentity.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace kestrio::testkit {
namespace {

constexpr const char* HostAddress = "127.0.0.1";
constexpr long ValidSeconds = 24 * 60 * 60;

void Require(bool done, const std::string& step)
{
    if (!done)
        throw std::runtime_error("test certificate: " + step + " failed");
}

struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// The address goes into the subject alternative names, so a client can only object to the trust.
void AddAddressName(X509& certificate)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are both the certificate itself, since it signs itself.
    X509V3_set_ctx(&context, &certificate, &certificate, nullptr, nullptr, 0);
    const std::string value = std::string("IP:") + HostAddress;
    const std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, value.c_str()));
    Require(extension != nullptr, "subject alternative name");
    Require(X509_add_ext(&certificate, extension.get(), -1) == 1, "adding the subject alternative name");
}

} // namespace

void TlsIdentity::KeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

void TlsIdentity::CertificateFree::operator()(X509* certificate) const
{
    X509_free(certificate);
}

TlsIdentity::TlsIdentity()
    : FKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")), FCertificate(X509_new())
{
    Require(FKey && FCertificate, "key generation");
    X509& certificate = *FCertificate;
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    Require(X509_set_version(&certificate, 2) == 1, "version");
    Require(ASN1_INTEGER_set(X509_get_serialNumber(&certificate), 1) == 1, "serial number");
    // Valid from one minute before now, so a slightly different clock does not find it not yet
    // valid, until 24 hours ahead.
    Require(X509_gmtime_adj(X509_getm_notBefore(&certificate), -60) != nullptr, "start of validity");
    Require(X509_gmtime_adj(X509_getm_notAfter(&certificate), ValidSeconds) != nullptr, "end of validity");
    Require(X509_set_pubkey(&certificate, FKey.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(&certificate);
    Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(HostAddress),
                                       -1, -1, 0) == 1,
            "subject");
    // Issuer equals subject; together with signing by its own key, this makes the certificate
    // self-signed.
    Require(X509_set_issuer_name(&certificate, name) == 1, "issuer");
    AddAddressName(certificate);
    // Signing comes last, after every field and extension is set, because later changes would not
    // be covered by the signature.
    Require(X509_sign(&certificate, FKey.get(), EVP_sha256()) > 0, "signing");
}

bool TlsIdentity::InstallInto(SSL_CTX& context) const
{
    // The final check confirms that the key matches the certificate.
    return SSL_CTX_use_certificate(&context, FCertificate.get()) == 1
           && SSL_CTX_use_PrivateKey(&context, FKey.get()) == 1 && SSL_CTX_check_private_key(&context) == 1;
}

} // namespace kestrio::testkit
