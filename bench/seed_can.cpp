// Fills a freedesktop.org Trash can with a synthetic tree, fast and always identically, so every
// contender of the emptying benchmark gets the same work. Threads (two unless --threads says) share the trashed
// directories, then the trashed files.
//
// Usage: purgo_bench_seed CAN --dirs N --files-per-dir M --loose K --depth D --bytes B --can-owner U --threads T
//   N trashed directories of M files each, K trashed files, and (D > 0) one more trashed directory
//   D levels deep with one file at the bottom; every trashed item gets its .trashinfo; each file holds
//   B bytes. CAN and its files/ and info/ are created; they must not hold anything yet. With --can-owner
//   (as root) CAN, files/, info/ and the .trashinfo files go to user U (group U too) while the trashed items
//   stay the seeder's: U can list the can but remove nothing inside a trashed directory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Layout {
    unsigned dirs = 0;
    unsigned filesPerDir = 0;
    unsigned looseFiles = 0;
    unsigned depth = 0;
    unsigned bytes = 0;
    long canOwner = -1;
    unsigned threads = 2;
};

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "purgo_bench_seed: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

int OpenDirectory(int parentFd, const char* name) {
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Die(std::string("open ") + name);
    return fd;
}

int MakeDirectory(int parentFd, const char* name) {
    if (mkdirat(parentFd, name, 0755) != 0) Die(std::string("mkdir ") + name);
    return OpenDirectory(parentFd, name);
}

void WriteFile(int parentFd, const char* name, const std::string& content) {
    if (content.empty()) {
        // An empty file needs no descriptor: one call instead of three.
        if (mknodat(parentFd, name, S_IFREG | 0644, 0) != 0) Die(std::string("create ") + name);
        return;
    }
    int fd = openat(parentFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) Die(std::string("create ") + name);
    if (!content.empty() && write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
        Die(std::string("write ") + name);
    }
    close(fd);
}

void WriteTrashInfo(int infoFd, const std::string& name) {
    std::string text = "[Trash Info]\nPath=/home/user/Documents/" + name + "\nDeletionDate=2026-12-01T12:00:00\n";
    WriteFile(infoFd, (name + ".trashinfo").c_str(), text);
}

std::string Numbered(const char* prefix, unsigned number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%07u", prefix, number);
    return name;
}

void SeedDirectory(int filesFd, int infoFd, unsigned index, const Layout& layout, const std::string& content) {
    std::string name = Numbered("dir", index);
    int dirFd = MakeDirectory(filesFd, name.c_str());
    for (unsigned f = 0; f < layout.filesPerDir; ++f) WriteFile(dirFd, Numbered("file", f).c_str(), content);
    close(dirFd);
    WriteTrashInfo(infoFd, name);
}

// A chain of single-letter directories; only descriptors are used, so the depth is not bounded by PATH_MAX.
void SeedDeep(int filesFd, int infoFd, const Layout& layout, const std::string& content) {
    int fd = MakeDirectory(filesFd, "deep");
    for (unsigned level = 1; level < layout.depth; ++level) {
        int child = MakeDirectory(fd, "d");
        close(fd);
        fd = child;
    }
    WriteFile(fd, "bottom", content);
    close(fd);
    WriteTrashInfo(infoFd, "deep");
}

// The can's own folders and .trashinfo files to owner; the trashed items stay with the seeder.
void GiveCan(int canFd, int filesFd, int infoFd, uid_t owner) {
    for (int fd : {canFd, filesFd, infoFd}) {
        if (fchown(fd, owner, owner) != 0) Die("chown the can");
    }
    DIR* info = fdopendir(fcntl(infoFd, F_DUPFD_CLOEXEC, 0));
    if (info == nullptr) Die("list info");
    while (dirent* entry = readdir(info)) {
        if (entry->d_name[0] == '.') continue;
        if (fchownat(infoFd, entry->d_name, owner, owner, AT_SYMLINK_NOFOLLOW) != 0)
            Die(std::string("chown ") + entry->d_name);
    }
    closedir(info);
}

unsigned Number(const char* text) {
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "purgo_bench_seed: not a number: %s\n", text);
        std::exit(2);
    }
    return static_cast<unsigned>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: purgo_bench_seed CAN [--dirs N] [--files-per-dir M] [--loose K] [--depth D] [--bytes B] "
                     "[--can-owner U] [--threads T]\n");
        return 2;
    }
    Layout layout;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        unsigned value = Number(argv[i + 1]);
        if (option == "--dirs")
            layout.dirs = value;
        else if (option == "--files-per-dir")
            layout.filesPerDir = value;
        else if (option == "--loose")
            layout.looseFiles = value;
        else if (option == "--depth")
            layout.depth = value;
        else if (option == "--bytes")
            layout.bytes = value;
        else if (option == "--can-owner")
            layout.canOwner = value;
        else if (option == "--threads")
            layout.threads = value > 0 ? value : 1;
        else {
            std::fprintf(stderr, "purgo_bench_seed: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const std::string content(layout.bytes, 'x');

    if (mkdir(argv[1], 0700) != 0 && errno != EEXIST) Die(std::string("mkdir ") + argv[1]);
    int canFd = OpenDirectory(AT_FDCWD, argv[1]);
    int filesFd = MakeDirectory(canFd, "files");
    int infoFd = MakeDirectory(canFd, "info");

    std::atomic<unsigned> next{0};
    std::atomic<unsigned> nextLoose{0};
    auto worker = [&] {
        for (unsigned i; (i = next.fetch_add(1)) < layout.dirs;) SeedDirectory(filesFd, infoFd, i, layout, content);
        for (unsigned f; (f = nextLoose.fetch_add(1)) < layout.looseFiles;) {
            std::string name = Numbered("loose", f);
            WriteFile(filesFd, name.c_str(), content);
            WriteTrashInfo(infoFd, name);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < layout.threads; ++t) helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers) helper.join();
    if (layout.depth > 0) SeedDeep(filesFd, infoFd, layout, content);
    if (layout.canOwner >= 0) GiveCan(canFd, filesFd, infoFd, static_cast<uid_t>(layout.canOwner));

    close(infoFd);
    close(filesFd);
    close(canFd);
    return 0;
}
