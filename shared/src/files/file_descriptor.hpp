#pragma once

#include <unistd.h>

namespace shared::files {

// Owns an open file descriptor and closes it when it goes out of scope. close() is there for the
// callers that must see whether closing (the last flush) failed.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileDescriptor& operator=(int fd) {
        close();
        fd_ = fd;
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Gives up the descriptor without closing it (to what takes it over, such as fdopendir).
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Closes now; returns what close(2) returned (0 when nothing was open).
    int close() {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_ = -1;
};

}  // namespace shared::files
