/*
 * Speaks the kernel's FUSE protocol directly over /dev/fuse, to mount a root directory whose name
 * lookups hang or fail as asked. Mount() opens the device and an eventfd, mounts, and starts a
 * thread in Serve(), which reads one request at a time and answers through Reply(). Release()
 * wakes and joins that thread before it closes the descriptors and detaches the mount. The
 * destructor calls it too, and a second call finds nothing left to do.
 */
#include "tests/freedesktop/trash/silent_fuse.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace trash_test {
namespace {

// The kernel takes one write() as one whole answer, so header and body are joined in a single
// buffer and len covers both. The protocol wants errors negative: ENOSYS (38) goes out as -38. The
// unique number pairs the answer with its request.
void Reply(int device, uint64_t unique, int error, const void* body, size_t size) {
    std::vector<char> message(sizeof(fuse_out_header) + size);
    fuse_out_header header{};
    header.len = static_cast<uint32_t>(message.size());
    header.error = -error;
    header.unique = unique;
    std::memcpy(message.data(), &header, sizeof header);
    if (size > 0) std::memcpy(message.data() + sizeof header, body, size);
    ssize_t written = write(device, message.data(), message.size());
    (void)written;  // a request the kernel gave up on meanwhile: nothing to do
}

}  // namespace

SilentFuse::~SilentFuse() { Release(); }

std::string SilentFuse::Mount(const std::string& at) {
    device_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) return std::string("/dev/fuse: ") + std::strerror(errno);
    wake_ = eventfd(0, EFD_CLOEXEC);
    // The kernel reads rootmode as octal: 40000 is the directory type, S_IFDIR.
    const std::string options =
        "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=" + std::to_string(geteuid()) + ",group_id=0";
    if (mount("purgo-silent", at.c_str(), "fuse.purgo-silent", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        // The reason is saved before close(), which may change errno. Setting device_ to -1 keeps
        // Release() from closing it again; wake_ stays open for Release() to close.
        std::string why = std::string("mounting FUSE: ") + std::strerror(errno);
        close(device_);
        device_ = -1;
        return why;
    }
    // Set only once the mount is made, so Release() never detaches something this object did not
    // mount.
    at_ = at;
    server_ = std::thread([this] { Serve(); });
    return "";
}

void SilentFuse::Serve() {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        pollfd waits[2] = {{device_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the device, so Release() ends the loop even while requests are queued.
        if (waits[1].revents != 0) return;
        ssize_t got = read(device_, buffer.data(), buffer.size());
        // ENOENT means the request was withdrawn before it was read, so the next one is awaited.
        // Other errors, such as ENODEV after an unmount, end the thread.
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
        if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
        fuse_in_header in;
        std::memcpy(&in, buffer.data(), sizeof in);
        const char* body = buffer.data() + sizeof in;
        switch (in.opcode) {
            case FUSE_INIT: {
                fuse_init_in init;
                // Kernels differ in how much they send here, so no more is copied than arrived: a
                // 56-byte request leaves 16 bytes after the 40-byte header.
                std::memcpy(&init, body,
                            sizeof init < static_cast<size_t>(got) - sizeof in ? sizeof init : got - sizeof in);
                fuse_init_out out{};
                out.major = FUSE_KERNEL_VERSION;
                // Both sides must speak the lower minor version: a kernel at 31 with headers at 38
                // gives 31. The flags stay zero, so no optional feature is agreed on.
                out.minor = init.minor < FUSE_KERNEL_MINOR_VERSION ? init.minor : FUSE_KERNEL_MINOR_VERSION;
                out.max_readahead = init.max_readahead;
                out.max_write = 4096;
                out.time_gran = 1;
                Reply(device_, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_GETATTR: {
                // The validity times stay zero, so the kernel does not cache these attributes and
                // asks again. Every node is described as a directory, which holds because no
                // lookup succeeds and the root is the only node known.
                fuse_attr_out out{};
                out.attr.ino = in.nodeid;
                out.attr.mode = S_IFDIR | 0755;
                out.attr.nlink = 2;
                out.attr.uid = geteuid();
                out.attr.blksize = 4096;
                Reply(device_, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_STATFS: {
                fuse_statfs_out out{};
                out.st.bsize = 4096;
                out.st.frsize = 4096;
                out.st.namelen = 255;
                Reply(device_, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_OPENDIR: {
                fuse_open_out out{};
                Reply(device_, in.unique, 0, &out, sizeof out);
                break;
            }
            case FUSE_LOOKUP:
                ++lookups_;  // never answered unless a failure is asked for: the server is "dead" from here on
                if (lookupError_ != 0) Reply(device_, in.unique, lookupError_, nullptr, 0);
                break;
            // Dropping the interrupt as well keeps a signalled process waiting on its unanswered
            // lookup.
            case FUSE_FORGET:
            case FUSE_BATCH_FORGET:
            case FUSE_INTERRUPT:
                break;  // no answer expected
            default:
                Reply(device_, in.unique, ENOSYS, nullptr, 0);
                break;
        }
    }
}

void SilentFuse::Release() {
    if (server_.joinable()) {
        uint64_t one = 1;
        ssize_t written = write(wake_, &one, sizeof one);
        (void)written;
        // The thread uses both descriptors, so it must be gone before they are closed and their
        // numbers can be reused.
        server_.join();
    }
    // The last descriptor of the connection going aborts it: every waiting request fails with ENOTCONN.
    if (device_ >= 0) close(device_);
    if (wake_ >= 0) close(wake_);
    device_ = wake_ = -1;
    if (!at_.empty()) umount2(at_.c_str(), MNT_DETACH);
    at_.clear();
}

}  // namespace trash_test
