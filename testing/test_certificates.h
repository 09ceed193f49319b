#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A certificate and its private key, as PEM files.
struct certificate_files {
    std::string certificate;
    std::string key;
};

// A private certificate authority and server certificates for 127.0.0.1, made
// with the openssl command in a temporary folder of their own (removed with
// the object): one the authority signed properly, and one each of the kinds a
// client must refuse. Throws with openssl's error text when a step fails.
class test_certificates {
public:
    test_certificates();
    ~test_certificates();
    test_certificates(const test_certificates&) = delete;
    test_certificates& operator=(const test_certificates&) = delete;

    // The authority's certificate, to trust.
    std::string authority() const { return (folder / "ca.pem").string(); }
    // Signed by the authority, for IP 127.0.0.1 and the name localhost.
    certificate_files good() const { return files("good"); }
    // Signed by itself, for 127.0.0.1.
    certificate_files self_signed() const { return files("self-signed"); }
    // Signed by the authority, for other.example only.
    certificate_files wrong_name() const { return files("wrong-name"); }
    // Signed by the authority, for 127.0.0.1, valid only in January 2020.
    certificate_files expired() const { return files("expired"); }
    // Signed by the authority, for 127.0.0.1, valid only from 2099.
    certificate_files not_yet_valid() const { return files("not-yet-valid"); }

    const std::filesystem::path& directory() const { return folder; }

private:
    certificate_files files(const std::string& name) const;
    void run(const std::string& what, const std::vector<std::string>& arguments) const;
    void make_request(const std::string& name, const std::string& subject_alt_name) const;
    void sign(const std::string& name, const std::vector<std::string>& validity) const;

    std::filesystem::path folder;
};

// The openssl command the fixtures run.
inline constexpr const char* openssl_program = "/usr/bin/openssl";
