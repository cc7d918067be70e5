#pragma once

// Archives made at test time with libarchive's writer: tar.gz or zip, entries written exactly as
// given (hostile names, links and pipes included), into memory. A zip can have its files encrypted.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace test_support {

struct ArchiveEntry {
    enum class Type { File, Directory, Symlink, Hardlink, Fifo };

    std::string path;
    Type type = Type::File;
    std::string data;  // a file's content, or a link's target
    unsigned mode = 0644;
    std::optional<std::int64_t> mtime;  // seconds since the epoch

    static ArchiveEntry file(std::string path, std::string content, unsigned mode = 0644) {
        return {std::move(path), Type::File, std::move(content), mode, std::nullopt};
    }
    static ArchiveEntry directory(std::string path, unsigned mode = 0755) {
        return {std::move(path), Type::Directory, {}, mode, std::nullopt};
    }
    static ArchiveEntry symlink(std::string path, std::string target) {
        return {std::move(path), Type::Symlink, std::move(target), 0777, std::nullopt};
    }
    static ArchiveEntry hardlink(std::string path, std::string target) {
        return {std::move(path), Type::Hardlink, std::move(target), 0644, std::nullopt};
    }
    static ArchiveEntry fifo(std::string path) { return {std::move(path), Type::Fifo, {}, 0644, std::nullopt}; }
    ArchiveEntry&& modified(std::int64_t seconds) && {
        mtime = seconds;
        return std::move(*this);
    }
};

enum class ArchiveFormat { TarGz, Zip };

// With a `passphrase`, a zip's files are encrypted (traditional PKWARE encryption).
inline std::string write_archive(const std::vector<ArchiveEntry>& entries, ArchiveFormat format = ArchiveFormat::TarGz,
                                 const std::string& passphrase = {}) {
    struct WriterDeleter {
        void operator()(struct archive* a) const { archive_write_free(a); }
    };
    struct EntryDeleter {
        void operator()(archive_entry* e) const { archive_entry_free(e); }
    };
    std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_new());
    if (format == ArchiveFormat::TarGz) {
        archive_write_add_filter_gzip(writer.get());
        archive_write_set_format_pax_restricted(writer.get());
    } else {
        archive_write_set_format_zip(writer.get());
        if (!passphrase.empty() && (archive_write_set_options(writer.get(), "zip:encryption=zipcrypt") != ARCHIVE_OK ||
                                    archive_write_set_passphrase(writer.get(), passphrase.c_str()) != ARCHIVE_OK)) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
    }
    archive_write_set_bytes_in_last_block(writer.get(), 1);  // no padding after the compressed stream
    std::string out;
    auto append = [](struct archive*, void* sink, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
    };
    if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer.get()));
    }
    for (const ArchiveEntry& e : entries) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_perm(entry.get(), e.mode);
        archive_entry_set_mtime(entry.get(), e.mtime.value_or(1700000000), 0);
        switch (e.type) {
            case ArchiveEntry::Type::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
                break;
            case ArchiveEntry::Type::Directory:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case ArchiveEntry::Type::Symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), e.data.c_str());
                break;
            case ArchiveEntry::Type::Hardlink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), e.data.c_str());
                break;
            case ArchiveEntry::Type::Fifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
        }
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer.get()));
        if (e.type == ArchiveEntry::Type::File && !e.data.empty() &&
            archive_write_data(writer.get(), e.data.data(), e.data.size()) < 0) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer.get()));
    return out;
}

// The entries that pack the tree at `root` (files with their bytes, directories, symbolic links,
// each with its permission bits) below the directory `top` in the archive.
inline std::vector<ArchiveEntry> tree_entries(const std::filesystem::path& root, const std::string& top) {
    namespace fs = std::filesystem;
    std::vector<ArchiveEntry> entries{ArchiveEntry::directory(top + "/")};
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = top + "/" + item.path().lexically_relative(root).string();
        const auto mode = static_cast<unsigned>(item.symlink_status().permissions() & fs::perms::mask);
        if (item.is_symlink()) {
            entries.push_back(ArchiveEntry::symlink(path, fs::read_symlink(item.path()).string()));
        } else if (item.is_directory()) {
            entries.push_back(ArchiveEntry::directory(path + "/", mode));
        } else {
            entries.push_back(ArchiveEntry::file(path, read_all(item.path()), mode));
        }
    }
    return entries;
}

// A tar.gz whose one entry, the file `path`, declares `size` bytes and ends after its header: the
// head of a compression bomb (a few bytes that unpack to gigabytes), without the minutes a real
// one takes to make. A reader that checks the declared size refuses it before any data.
inline std::string declared_size_tar_gz(const std::string& path, std::uint64_t size) {
    std::string header(512, '\0');
    const auto field = [&header](std::size_t offset, std::size_t length, const std::string& text) {
        header.replace(offset, std::min(length, text.size()), text.substr(0, length));
    };
    const auto octal = [](std::uint64_t value, int digits) {
        std::string text(static_cast<std::size_t>(digits), '0');
        for (int i = digits - 1; i >= 0 && value > 0; --i, value >>= 3) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + (value & 7));
        return text;
    };
    field(0, 100, path);
    field(100, 8, octal(0644, 7));
    field(108, 8, octal(0, 7));
    field(116, 8, octal(0, 7));
    field(124, 12, octal(size, 11));
    field(136, 12, octal(1700000000, 11));
    field(148, 8, "        ");  // the checksum counts its own field as blanks
    header[156] = '0';
    field(257, 6, std::string("ustar\0", 6));
    field(263, 2, "00");
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    field(148, 8, octal(sum, 6) + std::string("\0 ", 2));

    struct WriterDeleter {
        void operator()(struct archive* a) const { archive_write_free(a); }
    };
    struct EntryDeleter {
        void operator()(archive_entry* e) const { archive_entry_free(e); }
    };
    std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_new());
    archive_write_set_format_raw(writer.get());
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_bytes_in_last_block(writer.get(), 1);
    std::string out;
    auto append = [](struct archive*, void* sink, const void* buffer, size_t length) -> la_ssize_t {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(buffer), length);
        return static_cast<la_ssize_t>(length);
    };
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK ||
        archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN ||
        archive_write_data(writer.get(), header.data(), header.size()) < 0 || archive_write_close(writer.get()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer.get()));
    }
    return out;
}

}  // namespace test_support
