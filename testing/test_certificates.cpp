/*
 * Builds a small certificate authority on disk by running the openssl command step by step, then
 * has it sign one certificate for each case a client should meet. The steps depend on files left
 * by earlier ones: the authority's key and certificate come first, and each request must exist
 * before it is signed. All file names are relative to one temporary folder, which run() enters
 * before openssl starts. A failed step throws out of the constructor, so a finished object has the
 * complete set.
 */
#include "testing/test_certificates.h"

#include "testing/child_process.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// `openssl ca` is the one command of OpenSSL 3.0 that signs with validity
// dates in the past; it wants a configuration and a small database.
constexpr const char* authority_configuration = R"([ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
copy_extensions = copy
unique_subject = no
[any_name]
commonName = supplied
)";

// A fresh P-256 key for each certificate; -nodes leaves it unencrypted, so a server can load it
// without a passphrase.
const std::vector<std::string> new_key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                       "-nodes"};

} // namespace

test_certificates::test_certificates() {
    char pattern[] = "/tmp/vantoro-certificates-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    folder = pattern;
    std::ofstream(folder / "ca.cnf") << authority_configuration;
    // `openssl ca` expects its database to exist, even if empty, and a first serial number in
    // hexadecimal. It updates both files with each signature.
    std::ofstream(folder / "index.txt");
    std::ofstream(folder / "serial") << "01\n";

    auto authority_args = std::vector<std::string>{"req", "-x509"};
    authority_args.insert(authority_args.end(), new_key.begin(), new_key.end());
    authority_args.insert(authority_args.end(),
                          {"-keyout", "ca.key", "-out", "ca.pem", "-days", "30", "-subj",
                           "/CN=Vantoro test authority", "-addext",
                           "basicConstraints=critical,CA:true", "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"});
    run("the authority", authority_args);

    // The alternative names are put in the request and reach the certificate through
    // `copy_extensions = copy` in the configuration; without that setting the signed certificate
    // would lack them.
    make_request("good", "IP:127.0.0.1,DNS:localhost");
    sign("good", {"-days", "30"});
    make_request("wrong-name", "DNS:other.example");
    sign("wrong-name", {"-days", "30"});
    make_request("expired", "IP:127.0.0.1");
    // The dates read YYYYMMDDHHMMSS in UTC, so this certificate ran out at midnight on 1 February
    // 2020.
    sign("expired", {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"});
    make_request("not-yet-valid", "IP:127.0.0.1");
    sign("not-yet-valid", {"-startdate", "20990101000000Z", "-enddate", "20990201000000Z"});

    // `req -x509` signs with the newly made key itself, so neither the authority nor its database
    // is involved.
    auto self_args = std::vector<std::string>{"req", "-x509"};
    self_args.insert(self_args.end(), new_key.begin(), new_key.end());
    self_args.insert(self_args.end(),
                     {"-keyout", "self-signed.key", "-out", "self-signed.pem", "-days", "30",
                      "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    run("the self-signed certificate", self_args);
}

test_certificates::~test_certificates() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Only composes the two paths; "good" gives good.pem and good.key in the folder. It does not check
// that they exist.
certificate_files test_certificates::files(const std::string& name) const {
    return {(folder / (name + ".pem")).string(), (folder / (name + ".key")).string()};
}

// Leaves NAME.key and NAME.csr in the folder. The common name is needed because the signing policy
// demands one; it is only the label, not the host.
void test_certificates::make_request(const std::string& name,
                                     const std::string& subject_alt_name) const {
    auto args = std::vector<std::string>{"req"};
    args.insert(args.end(), new_key.begin(), new_key.end());
    args.insert(args.end(), {"-keyout", name + ".key", "-out", name + ".csr", "-subj",
                             "/CN=" + name, "-addext", "subjectAltName=" + subject_alt_name});
    run("the request for " + name, args);
}

// -batch suppresses the confirmation prompts, which nobody would answer here. The validity options
// are passed through as given, either a number of days or explicit start and end dates.
void test_certificates::sign(const std::string& name,
                             const std::vector<std::string>& validity) const {
    auto args = std::vector<std::string>{
        "ca",     "-batch", "-config",     "ca.cnf", "-cert",       "ca.pem", "-keyfile",
        "ca.key", "-in",    name + ".csr", "-out",   name + ".pem", "-notext"};
    args.insert(args.end(), validity.begin(), validity.end());
    run("the certificate " + name, args);
}

// openssl writes its files relative to the folder; a shell changes into it.
void test_certificates::run(const std::string& what,
                            const std::vector<std::string>& arguments) const {
    // The shell takes the folder as $0 and openssl with its arguments as "$@", so spaces or
    // special characters in them are not parsed as shell code. `&&` keeps openssl from running in
    // the wrong directory, and exec makes the exit status openssl's own.
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.string(),
                                  openssl_program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child_process openssl(argv);
    const auto status = openssl.wait(60s);
    // No status, an end by signal and a non-zero exit code all count as failure. WEXITSTATUS is
    // meaningful only after WIFEXITED, hence the order of the tests.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        throw std::runtime_error("openssl could not make " + what + ": " + openssl.error_output());
    }
}
