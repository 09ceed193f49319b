#include "dnslist/listd/tls_files.h"

#include "dnslist/listd/regular_file.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <memory>

namespace {

// Far above any real chain; a larger file is not a certificate or a key.
constexpr std::size_t max_pem_bytes = 1024 * 1024;

struct credentials_free {
    void operator()(gnutls_certificate_credentials_t c) const {
        gnutls_certificate_free_credentials(c);
    }
};
struct key_free {
    void operator()(gnutls_x509_privkey_t k) const { gnutls_x509_privkey_deinit(k); }
};
using credentials_handle =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, credentials_free>;
using key_handle = std::unique_ptr<std::remove_pointer_t<gnutls_x509_privkey_t>, key_free>;

gnutls_datum_t datum_of(const std::string& text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
            static_cast<unsigned int>(text.size())};
}

bool is_encrypted(const std::string& pem) {
    return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
           pem.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
}

// Why `pem` holds no usable certificate chain; empty when it holds one.
std::string certificate_problem(const std::string& pem) {
    gnutls_x509_crt_t* chain = nullptr;
    unsigned int count = 0;
    const gnutls_datum_t data = datum_of(pem);
    const int status = gnutls_x509_crt_list_import2(&chain, &count, &data, GNUTLS_X509_FMT_PEM, 0);
    for (unsigned int i = 0; status >= 0 && i < count; ++i) {
        gnutls_x509_crt_deinit(chain[i]);
    }
    gnutls_free(chain);
    if (status < 0) {
        return gnutls_strerror(status);
    }
    return count == 0 ? "it holds no certificate" : "";
}

std::string key_problem(const std::string& pem) {
    gnutls_x509_privkey_t raw = nullptr;
    if (gnutls_x509_privkey_init(&raw) < 0) {
        return "cannot make room for a key";
    }
    const key_handle key(raw);
    const gnutls_datum_t data = datum_of(pem);
    // No pass-phrase: an encrypted key fails here instead of prompting.
    const int status =
        gnutls_x509_privkey_import2(key.get(), &data, GNUTLS_X509_FMT_PEM, nullptr, 0);
    return status < 0 ? gnutls_strerror(status) : "";
}

} // namespace

tls_files load_tls_files(const std::string& certificate_path, const std::string& key_path) {
    tls_files files;
    const std::string too_long =
        "it is longer than the " + std::to_string(max_pem_bytes) + " bytes a PEM file may have";
    regular_file certificate = read_regular_file(certificate_path, max_pem_bytes);
    if (certificate.outcome != regular_file::state::read) {
        files.problem =
            "cannot use the certificate " + certificate_path + ": " + certificate.problem(too_long);
        return files;
    }
    regular_file key = read_regular_file(key_path, max_pem_bytes);
    if (key.outcome != regular_file::state::read) {
        files.problem = "cannot use the key " + key_path + ": " + key.problem(too_long);
        return files;
    }
    if (const std::string problem = certificate_problem(certificate.bytes); !problem.empty()) {
        files.problem = "cannot use the certificate " + certificate_path + ": " + problem;
        return files;
    }
    if (is_encrypted(key.bytes)) {
        files.problem = "cannot use the key " + key_path +
                        ": it is encrypted, and vantoro-listd asks nobody for a pass-phrase; "
                        "give it the key decrypted";
        return files;
    }
    if (const std::string problem = key_problem(key.bytes); !problem.empty()) {
        files.problem = "cannot use the key " + key_path + ": " + problem;
        return files;
    }
    gnutls_certificate_credentials_t raw = nullptr;
    if (gnutls_certificate_allocate_credentials(&raw) < 0) {
        files.problem = "cannot make room for the certificate";
        return files;
    }
    const credentials_handle credentials(raw);
    const gnutls_datum_t certificate_data = datum_of(certificate.bytes);
    const gnutls_datum_t key_data = datum_of(key.bytes);
    const int status = gnutls_certificate_set_x509_key_mem2(
        credentials.get(), &certificate_data, &key_data, GNUTLS_X509_FMT_PEM, nullptr, 0);
    if (status == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
        files.problem =
            "the key " + key_path + " does not belong to the certificate " + certificate_path;
        return files;
    }
    if (status < 0) {
        files.problem = "cannot use the certificate " + certificate_path + " with the key " +
                        key_path + ": " + gnutls_strerror(status);
        return files;
    }
    files.certificate = std::move(certificate.bytes);
    files.key = std::move(key.bytes);
    return files;
}
