#pragma once

#include <string>

// A list document file as vantoro-listd serves it: the exact bytes of the file,
// checked once at start with the same reader the product uses.
struct list_document_file {
    std::string body;
    // Empty when the file is a list document the product reads without error;
    // otherwise one sentence naming the problem.
    std::string problem;
    // The reader's warnings about missing optional fields, one per line.
    std::string warnings;
};

list_document_file load_list_document_file(const std::string& path);
