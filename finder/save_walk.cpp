// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "finder/save_walk.h"

#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace finder {

std::string BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));
}

namespace {

bool SameName(std::string_view name, const char* other)
{
    return strcasecmp(std::string(name).c_str(), other) == 0;
}

}  // namespace

void SaveWalk::Walk(const WalkRoot& root)
{
    if (m_budget.Spent())
        return;
    const int fd = open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !m_roots.emplace(info.st_dev, info.st_ino).second) {
        close(fd);  // the same folder, reached again through another launcher's files
        return;
    }
    WalkFolder(fd, root.path, 0, root, {});
}

// `fd` is an open folder; it is closed here.
void SaveWalk::WalkFolder(int fd, const std::string& path, int depth, const WalkRoot& root,
                          const std::string& parentName)
{
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    const std::string ownName = BaseName(path);
    const bool isSave = depth > 0 ? SameName(ownName, "save") : root.savesAtRoot;
    std::vector<std::string> folders;
    int names = 0;
    while (const dirent* entry = readdir(dir)) {
        if (++names % kNamesPerBudgetCheck == 0 && m_budget.Spent())
            break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR && depth < root.deepest) {
            // Windows keeps its own files there, and no game its saves.
            if (!(root.isDriveC && depth == 0 && SameName(name, "windows")))
                folders.emplace_back(name);
        } else if (type == DT_REG && isSave && SameName(name, "game00.sav")) {
            Report(dirfd(dir), path, entry->d_name, root, parentName);
        }
    }
    for (const std::string& name : folders) {
        if (m_budget.Spent())
            break;
        // Never through a link: not even one put in a folder's place after
        // it was listed.
        const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The game folder is the Save folder's parent. drive_c is none; an
        // install folder is its game's folder.
        if (child >= 0)
            WalkFolder(child, path + "/" + name, depth + 1, root, depth == 0 && root.isDriveC ? std::string() : ownName);
    }
    closedir(dir);
}

void SaveWalk::Report(int folderFd, const std::string& folder, const char* name, const WalkRoot& root,
                      const std::string& gameFolder)
{
    struct stat info {};
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return;
    if (!m_saves.emplace(info.st_dev, info.st_ino).second)
        return;  // found before, from another root
    m_onFound({folder + "/" + name, SaveLabel(root.gameName.empty() ? gameFolder : root.gameName, root.launcher, root.prefix),
               std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec});
}

}  // namespace finder
