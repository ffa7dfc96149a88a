#pragma once
// The per-user cache folder, where a plug-in keeps the files it would write
// beside itself when its install folder cannot be written (a system-wide
// install such as /usr/lib/vst): $XDG_CACHE_HOME/korvane/<title>/, by
// default ~/.cache/korvane/<title>/.
//
// Header-only, like the rest of platform/files. Any thread, but the folders
// are made with plain system calls: not for the audio thread.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace kv::platform {

// Longest file name component most Linux file systems take.
inline constexpr std::size_t kMaxFolderNameBytes = 255;

// `title` as one path component that stays inside its parent: '/' and
// control characters become '_', "", "." and ".." become "_", "_." and
// "_..", and the name is cut to kMaxFolderNameBytes.
inline std::string SafeFolderName(std::string_view title) {
    std::string name(title.substr(0, kMaxFolderNameBytes));
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = ("_" + name).substr(0, kMaxFolderNameBytes);
    return name;
}

// A per-user base folder after the XDG rules: $<xdg_variable> when it is an
// absolute path (a relative one is ignored), else HOME/<home_subfolder>
// (HOME from the environment, else the user database). No final '/'; ""
// when no home is known.
inline std::string UserBaseFolder(const char* xdg_variable, const char* home_subfolder) {
    std::string base;
    const char* xdg = std::getenv(xdg_variable);
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/" + home_subfolder;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

// The cache folder for `title`, ending with '/': under XDG_CACHE_HOME when
// it is an absolute path (a relative one is ignored, as the XDG rules say),
// else under HOME/.cache (HOME from the environment, else the user
// database). "" when no home is known.
inline std::string UserCacheFolder(std::string_view title) {
    const std::string base = UserBaseFolder("XDG_CACHE_HOME", ".cache");
    if (base.empty()) return {};
    return base + "/korvane/" + SafeFolderName(title) + '/';
}

// Makes `folder` and each missing parent with mode 0700 (owner only: the
// cache holds module files the plug-in loads as code). True when it then
// is a folder of this user that no one else can write; otherwise false
// with "FOLDER: REASON".
inline bool MakePrivateFolders(const std::string& folder, std::string& error) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0) {
            const int mkdir_errno = errno;
            struct stat st;
            if (mkdir_errno == EEXIST || (::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) continue;
            error = part + ": cannot create: " + std::strerror(mkdir_errno);
            return false;
        }
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = folder + ": not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder + ": belongs to another user or others can write it";
        return false;
    }
    return true;
}

// Whether files can be made in `folder`: the folder, or its nearest
// existing parent while it does not exist yet, can be written and searched
// by this process. ("" stands for the current folder.)
inline bool CanCreateIn(const std::string& folder) {
    std::string path = folder.empty() ? std::string(".") : folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            return S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
        }
        if (errno != ENOENT || path == "." || path == "/") return false;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            path = ".";
        } else if (slash == 0) {
            path = "/";
        } else {
            path.erase(slash);
        }
    }
}

}  // namespace kv::platform
