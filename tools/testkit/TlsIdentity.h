#pragma once

// A throw-away key and self-signed certificate for 127.0.0.1, made in memory for one test host.
// No system trust store knows it, which is what a client that verifies certificates must notice.

#include <openssl/types.h>

#include <memory>

namespace kestrio::testkit {

class TlsIdentity {
public:
    TlsIdentity();

    // Puts certificate and key into a server context; false when OpenSSL refuses them.
    bool InstallInto(SSL_CTX& context) const;

private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    struct CertificateFree {
        void operator()(X509* certificate) const;
    };

    std::unique_ptr<EVP_PKEY, KeyFree> FKey;
    std::unique_ptr<X509, CertificateFree> FCertificate;
};

} // namespace kestrio::testkit
