#pragma once

// Archives made at test time with libarchive's writer: tar.gz or zip, entries written exactly as
// given (hostile names, links, pipes and devices included), into memory. A zip can have its files
// encrypted.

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
    enum class Type { File, Directory, Symlink, Hardlink, Special };

    std::string path;
    Type type = Type::File;
    std::string data;  // a file's content, or a link's target
    unsigned mode = 0644;
    std::optional<std::int64_t> mtime;  // seconds since the epoch
    unsigned special_type = 0;           // a special entry's Unix file type: AE_IFIFO, AE_IFCHR, AE_IFBLK, AE_IFSOCK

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
    // A pipe, a device or a socket. A tar holds it as itself (a socket not at all); libarchive's zip
    // writer takes none of them, so a zip holds an empty file whose Unix mode marks the type.
    static ArchiveEntry special(std::string path, unsigned file_type) {
        return {std::move(path), Type::Special, {}, 0644, std::nullopt, file_type};
    }
    static ArchiveEntry fifo(std::string path) { return special(std::move(path), AE_IFIFO); }
    ArchiveEntry&& modified(std::int64_t seconds) && {
        mtime = seconds;
        return std::move(*this);
    }
};

enum class ArchiveFormat { TarGz, Zip };

// Gives the special entries of a zip written from `entries` their Unix file type: the i-th record
// of the central directory is the i-th entry, and the high half of its external attributes is the
// entry's Unix mode (the reader takes it from there, as no local header of this writer holds one).
inline void mark_special_zip_entries(std::string& zip, const std::vector<ArchiveEntry>& entries) {
    const auto number = [&zip](std::size_t at, std::size_t width) {
        std::uint32_t value = 0;
        for (std::size_t i = width; i > 0; --i) value = (value << 8) | static_cast<unsigned char>(zip.at(at + i - 1));
        return value;
    };
    constexpr std::size_t kEndSize = 22, kRecordSize = 46, kExternalAttributes = 38;
    std::size_t record = number(zip.size() - kEndSize + 16, 4);  // the writer adds no archive comment
    for (const ArchiveEntry& e : entries) {
        if (zip.compare(record, 4, "PK\x01\x02") != 0) throw std::runtime_error("zip central directory record not found");
        if (e.type == ArchiveEntry::Type::Special) {
            const std::uint32_t attributes = (e.special_type | e.mode) << 16;
            for (std::size_t i = 0; i < 4; ++i) zip.at(record + kExternalAttributes + i) = static_cast<char>(attributes >> (8 * i));
        }
        record += kRecordSize + number(record + 28, 2) + number(record + 30, 2) + number(record + 32, 2);
    }
}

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
            case ArchiveEntry::Type::Special:
                archive_entry_set_filetype(entry.get(), format == ArchiveFormat::Zip ? AE_IFREG : e.special_type);
                archive_entry_set_size(entry.get(), 0);
                break;
        }
        if (archive_write_header(writer.get(), entry.get()) < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer.get()));
        if (e.type == ArchiveEntry::Type::File && !e.data.empty() &&
            archive_write_data(writer.get(), e.data.data(), e.data.size()) < 0) {
            throw std::runtime_error(archive_error_string(writer.get()));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer.get()));
    if (format == ArchiveFormat::Zip) mark_special_zip_entries(out, entries);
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

// A tar header (ustar) for the entry `path` of the type `type` ('0' a file, '5' a directory) that
// declares `size` bytes: for tar archives made by hand.
inline std::string ustar_header(const std::string& path, std::uint64_t size, char type = '0') {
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
    field(100, 8, octal(type == '5' ? 0755 : 0644, 7));
    field(108, 8, octal(0, 7));
    field(116, 8, octal(0, 7));
    field(124, 12, octal(size, 11));
    field(136, 12, octal(1700000000, 11));
    field(148, 8, "        ");  // the checksum counts its own field as blanks
    header[156] = type;
    field(257, 6, std::string("ustar\0", 6));
    field(263, 2, "00");
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    field(148, 8, octal(sum, 6) + std::string("\0 ", 2));
    return header;
}

// `raw` compressed with gzip, whatever it holds.
inline std::string gzip(const std::string& raw) {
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
        archive_write_data(writer.get(), raw.data(), raw.size()) < 0 || archive_write_close(writer.get()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer.get()));
    }
    return out;
}

// A tar.gz whose one entry, the file `path`, declares `size` bytes and ends after its header: the
// head of a compression bomb (a few bytes that unpack to gigabytes), without the minutes a real
// one takes to make. A reader that checks the declared size refuses it before any data.
inline std::string declared_size_tar_gz(const std::string& path, std::uint64_t size) { return gzip(ustar_header(path, size)); }

}  // namespace test_support
