#pragma once

// Writes tar.gz and ZIP archives for tests with libarchive's writer: plain trees, and hostile
// entries (paths that climb out, absolute paths, links that lead away, device-like entries) that
// no well-behaved packer would make.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace test_support {

enum class ArchiveKind { TarGz, Zip };

// One entry as the archive names it; the path is written exactly as given.
struct ArchiveEntry {
    enum class Type { File, Dir, Symlink, Hardlink, Fifo };
    Type type = Type::File;
    std::string path;
    std::string content;                 // a file's bytes, or a link's target
    std::optional<std::filesystem::path> source;  // a file's bytes read from here instead
    mode_t mode = 0644;

    static ArchiveEntry file(std::string path, std::string content, mode_t mode = 0644) {
        return {Type::File, std::move(path), std::move(content), std::nullopt, mode};
    }
    static ArchiveEntry dir(std::string path, mode_t mode = 0755) { return {Type::Dir, std::move(path), "", std::nullopt, mode}; }
    static ArchiveEntry symlink(std::string path, std::string target) {
        return {Type::Symlink, std::move(path), std::move(target), std::nullopt, 0777};
    }
    static ArchiveEntry hardlink(std::string path, std::string target) {
        return {Type::Hardlink, std::move(path), std::move(target), std::nullopt, 0644};
    }
    static ArchiveEntry fifo(std::string path) { return {Type::Fifo, std::move(path), "", std::nullopt, 0644}; }
};

inline void write_archive(const std::filesystem::path& out, ArchiveKind kind, const std::vector<ArchiveEntry>& entries) {
    struct WriterDeleter {
        void operator()(archive* a) const { archive_write_free(a); }
    };
    std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
    const auto check = [&](int status) {
        if (status < ARCHIVE_WARN) throw std::runtime_error(std::string("archive writer: ") + archive_error_string(writer.get()));
    };
    if (kind == ArchiveKind::TarGz) {
        check(archive_write_set_format_pax_restricted(writer.get()));
        check(archive_write_add_filter_gzip(writer.get()));
        archive_write_set_filter_option(writer.get(), "gzip", "compression-level", "1");
    } else {
        check(archive_write_set_format_zip(writer.get()));
        archive_write_set_format_option(writer.get(), "zip", "compression-level", "1");
    }
    check(archive_write_open_filename(writer.get(), out.c_str()));
    for (const ArchiveEntry& spec : entries) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), spec.path.c_str());
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        const std::string content = spec.source ? read_all(*spec.source) : spec.content;
        switch (spec.type) {
            case ArchiveEntry::Type::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
                break;
            case ArchiveEntry::Type::Dir: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
            case ArchiveEntry::Type::Symlink:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), spec.content.c_str());
                break;
            case ArchiveEntry::Type::Hardlink:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), spec.content.c_str());
                break;
            case ArchiveEntry::Type::Fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
        }
        archive_entry_set_perm(entry.get(), spec.mode);
        check(archive_write_header(writer.get(), entry.get()));
        if (spec.type == ArchiveEntry::Type::File && !content.empty()) {
            if (archive_write_data(writer.get(), content.data(), content.size()) < 0) check(ARCHIVE_FATAL);
        }
    }
    check(archive_write_close(writer.get()));
}

// The entries that pack the tree at `root` (files, directories, symbolic links, with their
// permission bits) below the directory `top` in the archive.
inline std::vector<ArchiveEntry> tree_entries(const std::filesystem::path& root, const std::string& top) {
    namespace fs = std::filesystem;
    std::vector<ArchiveEntry> entries{ArchiveEntry::dir(top + "/")};
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = top + "/" + item.path().lexically_relative(root).string();
        const auto mode = static_cast<mode_t>(item.symlink_status().permissions() & fs::perms::mask);
        if (item.is_symlink()) {
            entries.push_back(ArchiveEntry::symlink(path, fs::read_symlink(item.path()).string()));
        } else if (item.is_directory()) {
            entries.push_back(ArchiveEntry::dir(path + "/", mode));
        } else {
            ArchiveEntry file = ArchiveEntry::file(path, "", mode);
            file.source = item.path();
            entries.push_back(std::move(file));
        }
    }
    return entries;
}

}  // namespace test_support
