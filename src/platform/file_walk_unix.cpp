#include "file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace platform {

namespace {

struct PendingFolder {
    std::string path;     // as open() takes it
    std::string relative; // "" for the top folder, else "a/b/"
};

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's type from the listing itself; only links and file systems that do not report types
// cost a stat.
unsigned char entry_type(int folder_fd, const dirent* entry) {
    unsigned char type = entry->d_type;
    struct stat info;
    if (type == DT_UNKNOWN) {
        if (fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return DT_UNKNOWN;
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
    }
    if (type == DT_LNK) {
        // A link counts as the regular file it leads to; dangling and looping links fail here.
        if (fstatat(folder_fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            return DT_UNKNOWN;
        type = DT_REG;
    }
    return type;
}

} // namespace

void for_each_file_below(const std::string& folder, const std::function<void(std::string_view)>& found) {
    if (folder.empty())
        return;
    // Subfolders are listed after their parent is closed, so at most one folder is open at a time
    // however wide or deep the tree is.
    std::vector<PendingFolder> pending{{folder, {}}};
    bool top = true;
    std::string file;
    while (!pending.empty()) {
        PendingFolder current = std::move(pending.back());
        pending.pop_back();
        // The top folder may itself be a link; folders below it are never entered through one.
        const int fd =
            open(current.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
        top = false;
        if (fd < 0)
            continue;
        DIR* listing = fdopendir(fd);
        if (!listing) {
            close(fd);
            continue;
        }
        while (const dirent* entry = readdir(listing)) {
            if (is_dot_or_dot_dot(entry->d_name))
                continue;
            const unsigned char type = entry_type(fd, entry);
            if (type == DT_REG) {
                file.assign(current.relative).append(entry->d_name);
                found(file);
            } else if (type == DT_DIR) {
                std::string path = current.path;
                if (path.back() != '/')
                    path += '/';
                path += entry->d_name;
                pending.push_back({std::move(path), current.relative + entry->d_name + '/'});
            }
        }
        closedir(listing);
    }
}

} // namespace platform
