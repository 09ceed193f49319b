#pragma once

#include <string>

// The certificate chain and private key the service serves HTTPS with, read
// and checked once at start so that a file that cannot be used is refused
// with its name and the reason before anything listens.
struct tls_files {
    // PEM, as read: the server's own certificate first, then its chain.
    std::string certificate;
    // PEM, never encrypted: the service has nobody to ask for a pass-phrase.
    std::string key;
    // Empty when both can be served with; else one sentence naming the file.
    std::string problem;
};

tls_files load_tls_files(const std::string& certificate_path, const std::string& key_path);
