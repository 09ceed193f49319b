#pragma once

#include "core/settings.h"

#include <filesystem>
#include <optional>
#include <string>

// Where the window saves what it exports, and how.

// The user's documents folder: XDG_DOCUMENTS_DIR from the environment, else
// from user-dirs.dirs in the configuration folder (`config_home`, or
// `home`/.config when that is empty), else `home`/Documents. The file's
// value may start with "$HOME"; a value that is neither that nor an
// absolute path is ignored, as xdg-user-dirs ignores it.
std::filesystem::path documents_folder(const std::string& home, const std::string& config_home,
                                       const std::string& documents_variable);
// The same from the settings' HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR;
// with no HOME, the user's home from the password database.
std::filesystem::path documents_folder(const settings::values& settings);

// Writes `text` to a new file in `folder` (made first if missing) named
// `stem` + `extension`, or `stem`-2 + `extension` and so on when that name
// is taken: an existing file is never opened, let alone overwritten. The
// path written, or nothing with `error` set and no file left behind (a
// disk that fills up on the way leaves no part of an export).
std::optional<std::filesystem::path> write_new_file(const std::filesystem::path& folder,
                                                    const std::string& stem,
                                                    const std::string& extension,
                                                    const std::string& text, std::string& error);
