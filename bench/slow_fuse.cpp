// A FUSE passthrough to a backing folder whose removals (unlink, rmdir) each wait a fixed delay first, the way
// a slow network or USB volume answers: the emptying benchmark's can (e) lives on it. Requests are served on
// several threads, so removals sent at once wait side by side, as on a volume with latency.
//
// Usage: purgo_bench_slow_fuse BACKING MOUNTPOINT DELAY_MICROSECONDS
//   Returns once the volume is mounted (the server goes on in the background); unmount it with
//   `fusermount3 -u MOUNTPOINT` (or umount as root), which ends the server. Exit status 1 when it could not mount.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int backingFd = -1;
std::chrono::microseconds removalDelay{0};

// FUSE paths start at "/"; every call is relative to the backing folder's descriptor.
std::string Relative(const char* path) {
    while (*path == '/') ++path;
    return *path == '\0' ? std::string(".") : std::string(path);
}

int Errno(int result) { return result < 0 ? -errno : 0; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    return Errno(fstatat(backingFd, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
    return Errno(faccessat(backingFd, Relative(path).c_str(), mask, AT_SYMLINK_NOFOLLOW));
}

int OpenDir(const char* path, fuse_file_info* fi) {
    int fd = openat(backingFd, Relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int error = errno;
        close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi, fuse_readdir_flags) {
    DIR* dir = reinterpret_cast<DIR*>(fi->fh);
    if (offset != 0) {
        seekdir(dir, offset);
    } else {
        rewinddir(dir);
    }
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, telldir(dir), static_cast<fuse_fill_dir_flags>(0)) != 0) return 0;
    }
    return -errno;
}

int ReleaseDir(const char*, fuse_file_info* fi) { return Errno(closedir(reinterpret_cast<DIR*>(fi->fh))); }

// The server runs as root: what it makes goes to the user who asked, as on a file system of the kernel's own.
int OwnedByCaller(const std::string& relative, int result) {
    if (result != 0) return result;
    const fuse_context* caller = fuse_get_context();
    return Errno(fchownat(backingFd, relative.c_str(), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW));
}

int MakeDir(const char* path, mode_t mode) {
    const std::string relative = Relative(path);
    return OwnedByCaller(relative, Errno(mkdirat(backingFd, relative.c_str(), mode)));
}

int MakeNode(const char* path, mode_t mode, dev_t device) {
    const std::string relative = Relative(path);
    return OwnedByCaller(relative, Errno(mknodat(backingFd, relative.c_str(), mode, device)));
}

int Unlink(const char* path) {
    std::this_thread::sleep_for(removalDelay);
    return Errno(unlinkat(backingFd, Relative(path).c_str(), 0));
}

int RemoveDir(const char* path) {
    std::this_thread::sleep_for(removalDelay);
    return Errno(unlinkat(backingFd, Relative(path).c_str(), AT_REMOVEDIR));
}

int Rename(const char* from, const char* to, unsigned flags) {
    if (flags != 0) return -EINVAL;
    return Errno(renameat(backingFd, Relative(from).c_str(), backingFd, Relative(to).c_str()));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
    return Errno(fchmodat(backingFd, Relative(path).c_str(), mode, 0));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
    return Errno(fchownat(backingFd, Relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (fi != nullptr) return Errno(ftruncate(static_cast<int>(fi->fh), size));
    int fd = openat(backingFd, Relative(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    int result = Errno(ftruncate(fd, size));
    close(fd);
    return result;
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info*) {
    return Errno(utimensat(backingFd, Relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    int fd = openat(backingFd, Relative(path).c_str(), fi->flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return -errno;
    const fuse_context* caller = fuse_get_context();
    if (fchown(fd, caller->uid, caller->gid) != 0) {
        const int error = errno;
        close(fd);
        return -error;
    }
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    int fd = openat(backingFd, Relative(path).c_str(), fi->flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) { return Errno(close(static_cast<int>(fi->fh))); }

int StatFs(const char*, struct statvfs* st) { return Errno(fstatvfs(backingFd, st)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: purgo_bench_slow_fuse BACKING MOUNTPOINT DELAY_MICROSECONDS\n");
        return 2;
    }
    backingFd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (backingFd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    removalDelay = std::chrono::microseconds(std::strtoul(argv[3], nullptr, 10));

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.mkdir = MakeDir;
    ops.mknod = MakeNode;
    ops.unlink = Unlink;
    ops.rmdir = RemoveDir;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.utimens = SetTimes;
    ops.create = Create;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.statfs = StatFs;

    // Without -f the server daemonizes once the volume is mounted, so our caller can use it when we return.
    // default_permissions: the kernel checks modes as on a local volume (the server runs as root).
    char name[] = "purgo_bench_slow_fuse";
    char options[] = "-o";
    char optionList[] = "default_permissions,allow_other,fsname=purgo-bench-slow,subtype=slow";
    char* fuseArgs[] = {name, options, optionList, argv[2], nullptr};
    return fuse_main(4, fuseArgs, &ops, nullptr);
}
