/*
 * Finds, lists, looks up and saves presets on disk. A scan walks a folder tree and turns each file
 * that decodes into an entry; list() scans the user folder, with its packs, and the factory
 * folder, then merges and sorts the results. find() and save_user_preset() both work from a new
 * list(), so nothing is cached between calls and both see the current files. Listing can also
 * write: user and pack presets without a UUID are given one on the way. Unreadable or foreign
 * files are skipped silently, while saving reports its errors.
 */
#include <quelm-utils/preset_library.hpp>

#include <quelm-utils/preset_io.hpp>
#include <quelm-utils/preset_names.hpp>
#include <quelm-utils/uuid.hpp>

#include <quelm-utils/utf8.hpp>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace quelm_utils {

namespace fs = std::filesystem;

namespace {

// Folders below a scan root that are opened: the root is depth 0 and a
// folder at this depth is not, so files at most six levels down are found.
constexpr int k_unopened_depth = 7;

// A path's elements for comparing paths component by component: separators,
// a trailing separator and "." elements (other than a leading one) do not
// count.
std::vector<std::string> components(const fs::path& path) {
    std::vector<std::string> out;
    for (const fs::path& element : path) {
        const std::string& text = element.native();
        // A trailing separator shows up as an empty element. "a/./b/" gives "a", "b", while "./a"
        // keeps its dot and so differs from "a". Nothing is looked up on disk, and ".." is not
        // resolved.
        if (text.empty() || (text == "." && !out.empty())) continue;
        out.push_back(text);
    }
    return out;
}

bool same_path(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

// Compares whole components, so "packs2/x" is not under "packs" as it would be in a string
// comparison. A path is a prefix of itself.
bool has_prefix(const fs::path& path, const fs::path& prefix) {
    const auto p = components(path);
    const auto q = components(prefix);
    // The size test comes first because std::equal with three iterators would read past the end of
    // a shorter `p`.
    return q.size() <= p.size() && std::equal(q.begin(), q.end(), p.begin());
}

// Bytes outside A-Z must match exactly, whatever the locale.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<std::string> non_empty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Working state of one scan, passed by reference through the recursion of walk(). It borrows the
// root and the library, so it must not outlive the call that made it.
struct Scan {
    const fs::path& root;
    PresetSource source;
    const PresetLibrary& library;
    std::string extension;
    // Folders already walked, by device and inode: a link back up the tree
    // or two links to one pack are walked once.
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<PresetEntry> entries;
};

bool accepts_file_name(const std::string& name, const std::string& extension) {
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    // The last dot decides, so "Lead.v2.ext" has the extension "ext". A name whose only dot comes
    // first is a hidden file without extension.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (!utf8::is_valid_utf8(ext)) return false;
    // The default extension is accepted next to the library's own, so presets saved under it stay
    // visible after an extension is set.
    return equals_ignoring_ascii_case(ext, extension) || equals_ignoring_ascii_case(ext, k_default_preset_extension);
}

void walk(Scan& scan, const fs::path& folder, int depth) {
    // Ends the recursion. The root's files are read at depth 0 and a folder at depth 6 is still
    // opened.
    if (depth >= k_unopened_depth) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<fs::path> children;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error in the middle of a listing ends it, but the children gathered so far are still
        // handled.
        if (ec) break;
        children.push_back(it->path());
    }
    // The system returns directory entries in no particular order. Sorting makes the scan
    // repeatable, and with it which of two links to one folder is walked and which of two equal
    // UUIDs in a group survives list().
    std::stable_sort(children.begin(), children.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    for (const fs::path& child : children) {
        struct stat st {};
        // stat follows links, so linked folders are walked too. A child that cannot be examined
        // falls through to the file branch, where reading it fails and it is skipped.
        if (::stat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // The insertion fails for a folder already seen, which stops link cycles before they
            // recurse.
            if (scan.visited.emplace(st.st_dev, st.st_ino).second) walk(scan, child, depth + 1);
            continue;
        }
        if (!accepts_file_name(child.filename().native(), scan.extension)) continue;
        if (auto entry = load_preset_entry(scan.root, child, scan.source, scan.library.vendor(),
                                           scan.library.plugin(), scan.library.id_hash())) {
            scan.entries.push_back(std::move(*entry));
        }
    }
}

// Whether the folder holding `file` really lies inside `root` once links
// are resolved: a pack linked in from elsewhere is read, never written.
bool really_inside(const fs::path& file, const fs::path& root) {
    std::error_code ec;
    // Only the folder is resolved, as assign_uuid has already turned away a file that is itself a
    // link. Resolving the root as well keeps a user folder that is reached through a link working.
    const fs::path folder = fs::canonical(file.parent_path(), ec);
    if (ec) return false;
    const fs::path base = fs::canonical(root, ec);
    return !ec && has_prefix(folder, base);
}

// Gives a listed user or pack preset without UUID a fresh one on disk.
// Only the "uuid" line is added; the rest of the file stays byte for byte.
// Files marked read-only (no write bit at all, also for root), files that
// are links and files in folders linked in from outside the user folder are
// left alone, and any failure keeps the entry as it was (it still loads by
// its path).
void assign_uuid(PresetEntry& entry, const PresetLibrary& library) {
    struct stat st {};
    // lstat does not follow links, so a linked file shows up as a link and fails the regular-file
    // test.
    if (::lstat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Both tests are needed: access() succeeds for root even without write bits, and the bits
    // alone do not tell whether this user may write.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(entry.path.c_str(), W_OK) != 0) return;
    if (!library.user_dir() || !really_inside(entry.path, *library.user_dir())) return;
    auto bytes = read_preset_bytes(entry.path);
    if (!bytes) return;
    const std::string uuid = new_uuid_v4();
    const auto rewritten = set_preset_file_uuid(bytes.value(), uuid);
    if (!rewritten) return;
    // A non-zero error code means the write failed. The entry changes only after the file is in
    // place, so it never shows a UUID that is not on disk.
    if (replace_file(entry.path, *rewritten)) return;
    entry.uuid = uuid;
    entry.uri = preset_uri(library.vendor(), library.plugin(), uuid);
}

}  // namespace

std::string_view label(PresetSource source) noexcept {
    switch (source) {
        case PresetSource::Factory: return "factory";
        case PresetSource::User: return "user";
        case PresetSource::Pack: return "pack";
    }
    // Reached only by a value outside the enumerators.
    return "user";
}

std::string PresetError::message() const {
    switch (kind) {
        case PresetErrorKind::NotFound: return "preset not found";
        case PresetErrorKind::NoUserDir: return "user preset directory could not be resolved";
        case PresetErrorKind::BadState: return "preset state is malformed or from another plugin";
        case PresetErrorKind::EmptyName: return "preset name is empty";
        case PresetErrorKind::Io: return fmt::format("preset io: {}", io.message());
    }
    return "preset not found";
}

PresetLibrary::PresetLibrary(std::string vendor, std::string plugin, std::uint64_t id_hash,
                             std::optional<std::string_view> id_path)
    : vendor_(std::move(vendor)),
      plugin_(std::move(plugin)),
      extension_(k_default_preset_extension),
      user_dir_(user_preset_dir(vendor_, plugin_, id_path)),
      id_hash_(id_hash) {}

PresetLibrary PresetLibrary::with_extension(std::string_view extension) && {
    auto checked = validate_preset_extension(extension);
    // A rejected extension is ignored without an error and the current one stays.
    if (checked) extension_ = std::move(checked).value();
    return std::move(*this);
}

PresetLibrary PresetLibrary::with_extension(std::string_view extension) const& {
    // The copy is a temporary, so this calls the rvalue overload above and leaves *this unchanged.
    return PresetLibrary(*this).with_extension(extension);
}

std::vector<PresetEntry> scan_preset_dir(const fs::path& root, PresetSource source, const PresetLibrary& library) {
    // Checked again here, with the default as fallback, so the scan does not rely on the library
    // holding a valid extension.
    auto checked = validate_preset_extension(library.extension());
    Scan scan{root, source, library,
              checked ? std::move(checked).value() : std::string(k_default_preset_extension), {}, {}};
    struct stat st {};
    // Marks the root as visited, so a link inside it that points back to it is not walked again. A
    // missing root just gives an empty result, as walk() cannot open it.
    if (::stat(root.c_str(), &st) == 0) scan.visited.emplace(st.st_dev, st.st_ino);
    walk(scan, root, 0);
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(scan.entries);
}

std::optional<PresetEntry> load_preset_entry(const fs::path& root, const fs::path& path, PresetSource source,
                                             std::string_view vendor, std::string_view plugin,
                                             std::uint64_t id_hash) {
    auto bytes = read_preset_bytes(path);
    if (!bytes) return std::nullopt;
    auto file = decode_preset_file(bytes.value());
    if (!file) return std::nullopt;
    // Only a test: the decoded blob is discarded, and a preset whose state does not decode for
    // this id_hash is not listed.
    if (!StateBlob::decode(file->state, id_hash)) return std::nullopt;

    PresetMeta& meta = file->meta;
    PresetEntry entry;
    if (!meta.category.empty()) {
        entry.category = meta.category;
    } else {
        const fs::path folder = path.parent_path();
        const std::string name = folder.filename().native();
        // Without a category in the header, the innermost folder names it: root/Bass/Deep/x gets
        // "Deep". A file directly in the root has none.
        if (!same_path(folder, root) && !name.empty() && utf8::is_valid_utf8(name)) entry.category = name;
    }
    // Must come before the next line, which moves the UUID out of `meta`.
    entry.uri = preset_uri(vendor, plugin, meta.uuid);
    entry.uuid = std::move(meta.uuid);
    entry.name = std::move(meta.name);
    entry.tags = std::move(meta.tags);
    entry.path = path;
    entry.author = non_empty(meta.author);
    entry.comment = non_empty(meta.comment);
    entry.is_default = meta.is_default;
    entry.source = source;
    return entry;
}

// The result points into `listing` and is valid only as long as that is. An absent category
// matches an empty one, and pack and factory entries are passed over, so saving does not pick
// their files as its target.
const PresetEntry* find_user_preset(std::span<const PresetEntry> listing, std::string_view name,
                                    std::string_view category) {
    for (const PresetEntry& entry : listing) {
        if (entry.source == PresetSource::User && entry.name == name &&
            entry.category.value_or(std::string()) == category) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<PresetEntry> PresetLibrary::list() const {
    std::vector<PresetEntry> users;
    std::vector<PresetEntry> packs;
    if (user_dir_) {
        const fs::path packs_dir = *user_dir_ / "packs";
        // Packs lie below the user folder, so one scan finds both; entries start as User and are
        // re-labelled by their path.
        for (PresetEntry& entry : scan_preset_dir(*user_dir_, PresetSource::User, *this)) {
            if (entry.uuid.empty()) assign_uuid(entry, *this);
            if (has_prefix(entry.path, packs_dir)) {
                entry.source = PresetSource::Pack;
                packs.push_back(std::move(entry));
            } else {
                users.push_back(std::move(entry));
            }
        }
    }
    std::vector<PresetEntry> factory;
    if (factory_dir_) factory = scan_preset_dir(*factory_dir_, PresetSource::Factory, *this);

    std::vector<PresetEntry> merged;
    merged.reserve(users.size() + packs.size() + factory.size());
    std::set<std::string> seen;
    // The order of the groups decides who keeps a shared UUID: a user preset hides a pack or
    // factory preset with the same one, and a pack hides a factory one.
    for (auto* group : {&users, &packs, &factory}) {
        for (PresetEntry& entry : *group) {
            // Entries without a UUID are all kept, since an empty one identifies nothing.
            if (!entry.uuid.empty() && !seen.insert(entry.uuid).second) continue;
            merged.push_back(std::move(entry));
        }
    }
    // Entries equal in source, category and name keep their scan order, because the sort is
    // stable.
    std::stable_sort(merged.begin(), merged.end(), [](const PresetEntry& a, const PresetEntry& b) {
        if (a.source != b.source) return a.source < b.source;
        if (a.category != b.category) return a.category < b.category;  // absent first, then bytes
        return a.name < b.name;
    });
    return merged;
}

std::optional<PresetEntry> PresetLibrary::find(std::string_view reference) const {
    std::string_view key = reference;
    if (const auto parts = parse_preset_uri(reference)) {
        if (parts->vendor != sanitize_file_name(vendor_) || parts->plugin != sanitize_file_name(plugin_)) {
            return std::nullopt;
        }
        key = parts->uuid;
    }
    // An empty key would match the first entry that has no UUID.
    if (key.empty()) return std::nullopt;
    const auto listing = list();
    // UUIDs are tried over the whole listing before names, so a preset named like another's UUID
    // cannot take its place.
    for (const PresetEntry& entry : listing) {
        if (entry.uuid == key) return entry;
    }
    for (const PresetEntry& entry : listing) {
        // Compares the whole reference, not `key`, so the UUID part of a URI is not tried as a
        // name.
        if (entry.name == reference) return entry;
    }
    return std::nullopt;
}

std::optional<StateBlob> PresetLibrary::read_preset_state(const fs::path& path) const {
    auto bytes = read_preset_bytes(path);
    if (!bytes) return std::nullopt;
    const auto file = decode_preset_file(bytes.value());
    if (!file) return std::nullopt;
    return StateBlob::decode_for(file->state, id_hash_);
}

Result<PresetEntry, PresetError> PresetLibrary::save_user_preset(
    PresetMeta meta, std::span<const std::pair<std::uint32_t, double>> values,
    std::span<const std::uint8_t> extra) const {
    if (!user_dir_) return PresetError(PresetErrorKind::NoUserDir);
    // The existing preset is looked up first: one whose name sanitises to
    // nothing still has a file of its own to be saved over.
    const auto listing = list();
    fs::path target;
    if (const PresetEntry* existing = find_user_preset(listing, meta.name, meta.category)) {
        // Saving over a preset keeps its UUID, replacing one the caller passed, and its path, so
        // references to it still resolve.
        meta.uuid = existing->uuid;
        target = existing->path;
    } else {
        const std::string stem = sanitize_file_name(meta.name);
        if (stem.empty()) return PresetError(PresetErrorKind::EmptyName);
        if (meta.uuid.empty()) meta.uuid = new_uuid_v4();
        fs::path folder = *user_dir_;
        // Only the folder name is sanitised; the header keeps the category as given, and
        // load_preset_entry prefers the header.
        if (!meta.category.empty()) folder /= sanitize_file_name(meta.category);
        target = folder / fmt::format("{}.{}", stem, extension_);
    }

    // StateBlob::encode takes ids and values as two parallel arrays, so the pairs are split with
    // matching indices.
    std::vector<std::uint32_t> ids;
    std::vector<double> plain;
    ids.reserve(values.size());
    plain.reserve(values.size());
    for (const auto& [id, value] : values) {
        ids.push_back(id);
        plain.push_back(value);
    }
    const auto state = StateBlob::encode(id_hash_, ids, plain, extra, {});

    std::error_code ec;
    // Folders that already exist are not an error.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return PresetError(PresetErrorKind::Io, ec);
    if (auto write_error = replace_file(target, encode_preset_file(meta, state))) {
        return PresetError(PresetErrorKind::Io, write_error);
    }
    // Reads the file back, so the returned entry is built by the same code as a listed one. If
    // this fails, the file has already been written.
    auto entry = load_preset_entry(*user_dir_, target, PresetSource::User, vendor_, plugin_, id_hash_);
    if (!entry) return PresetError(PresetErrorKind::BadState);
    return std::move(*entry);
}

}  // namespace quelm_utils
