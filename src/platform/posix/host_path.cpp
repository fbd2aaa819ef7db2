#include "platform/host_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/console.h"
#include "platform/environment.h"
#include "text/program_message.h"
#include "text/sjis.h"

namespace veldmor {

namespace {

// Upper-cases ASCII letters, leaving both bytes of a double-byte character
// alone (a second byte may fall in the ASCII letter range).
std::string fold_name(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (is_sjis_lead_byte(out[i])) {
      ++i;
      continue;
    }
    out[i] = ascii_upper(out[i]);
  }
  return out;
}

// A directory's modification time is kept with its listing, so that a look
// that finds nothing can tell whether something outside the program (an
// archiver it ran) changed the directory since. Times closer than this to
// the moment of listing prove nothing (coarse file-system clocks; FAT keeps
// two seconds).
constexpr std::int64_t unproven_change_ns = 2'000'000'000;

// A listed name: what it stands for (a link counts as its target), and
// whether the directory read showed it as no symbolic link.
struct Entry {
  EntryKind kind = EntryKind::Other;
  bool no_link = false;
};

// Names hashed as bytes; looked up by a view without making a string.
struct SpellingHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Listing {
  // By name: a directory of thousands is looked up once or twice a file,
  // and put in byte order only where a caller needs the order.
  std::unordered_map<std::string, Entry, SpellingHash, std::equal_to<>> entries;
  // Folded name -> names, made at the second look that does not find a
  // name as written (the first goes through the names one by one): a run
  // mostly looks names up as a search reported them, and the installation
  // search misses once in the current directory.
  std::map<std::string, std::set<std::string>> by_folded;
  bool folded = false;
  int misses = 0;
  std::int64_t dir_mtime_ns = 0;
  std::int64_t listed_at_ns = 0;
  // A program has run since the listing was read or last proven current;
  // `time_checked`: the directory's time has been looked at since, and did
  // not prove the listing current.
  bool distrusted = false;
  bool time_checked = false;
  // The directory's time right after the program's own last change to it,
  // which the listing holds (0: none since it was read). While the time
  // stays there, nothing else changed it (as far as its clock tells), so a
  // look that finds nothing does not read it again: a run that makes many
  // files in one directory would otherwise read it once for each.
  std::int64_t own_change_mtime_ns = 0;
  // The program has changed the directory since the listing was read; and
  // a look after such a change would have been answered by the directory's
  // time after it (kept when the listing is read again). Until then, an own
  // change is noted without a look at that time: the listing stays right
  // for the names it holds, and the first look that needs it proven reads
  // it again.
  bool own_changed = false;
  bool time_wanted = false;
};

std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Paths resolved from what the cache holds alone, without a look at the
// disk, by the spelling they were given in: a run names the same files
// (CRAFT.DAT, a signboard file) for every file it works on, and a file of a
// search twice. Whatever changes what the cache holds forgets them all, and
// so does a change of the drive map, so each is what resolving it again
// would give; a resolution that looked at the disk is not kept
// (`looked_at_disk` says so).
struct ResolvedPath {
  std::string host;
  bool no_link = false;  // the last name, as listed_no_link tells
};
std::unordered_map<std::string, ResolvedPath, SpellingHash, std::equal_to<>> resolved_paths;
std::uint64_t resolved_under_map = 0;
bool looked_at_disk = false;
// Set by resolve_component for the last name found in a trusted listing
// that shows it as no symbolic link.
bool last_no_link = false;

void cache_changed() {
  if (!resolved_paths.empty()) resolved_paths.clear();
}

void add_entry(Listing& listing, const std::string& name, EntryKind kind, bool no_link = false) {
  cache_changed();
  listing.entries[name] = Entry{kind, no_link};
  if (listing.folded) listing.by_folded[fold_name(name)].insert(name);
}

void remove_entry(Listing& listing, const std::string& name) {
  cache_changed();
  if (listing.entries.erase(name) == 0 || !listing.folded) return;
  auto it = listing.by_folded.find(fold_name(name));
  if (it == listing.by_folded.end()) return;
  it->second.erase(name);
  if (it->second.empty()) listing.by_folded.erase(it);
}

// Listings by the directory's resolved path (links and ".." resolved), so
// that two spellings of one directory share one listing; each spelling
// remembers its resolved path, so a cached directory costs no system call.
// Kept to the end of the run without being taken apart, which for a
// directory of thousands of names would cost more than reading it.
std::map<std::string, Listing>& listings = *new std::map<std::string, Listing>;
std::map<std::string, std::string> resolved_spellings;
// Directories not listed yet, with the one name looked up in each; `found`:
// it exists as written, as a look at the disk showed since the last program
// ran, and is trusted as a listed name is, until the program removes it or
// runs another program.
struct FirstName {
  std::string name;
  bool found = false;
};
std::map<std::string, FirstName> first_name_looked_up;

// The current directory, asked for once: the program never changes it, and
// a relative name is looked up for every file of a run. Whoever changes it
// (a test) calls forget_directory_cache().
std::optional<std::string> current_dir;

std::string current_dir_text() {
  if (current_dir) return *current_dir;
  looked_at_disk = true;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return ".";
  current_dir = cwd;
  std::free(cwd);
  return *current_dir;
}

// An absolute spelling of a host directory, with empty and "." components
// removed, used as the cache's key.
std::string make_directory_key(std::string_view dir) {
  std::string full;
  if (dir.empty() || dir.front() != '/') {
    full = current_dir_text();
    full += '/';
  }
  full += dir;
  std::string key;
  std::size_t i = 0;
  while (i < full.size()) {
    while (i < full.size() && full[i] == '/') ++i;
    std::size_t end = full.find('/', i);
    if (end == std::string::npos) end = full.size();
    std::string_view part(full.data() + i, end - i);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    i = end;
  }
  return key.empty() ? "/" : key;
}

// Keys by the spelling they were made from, as a run names the same few
// directories for every file. A relative spelling's key holds the current
// directory, so both are forgotten together.
std::map<std::string, std::string, std::less<>> keys_by_spelling;

// The key stays valid until the cache is forgotten; one made while the
// current directory is unknown, until the next call.
const std::string& directory_key(std::string_view dir) {
  auto it = keys_by_spelling.find(dir);
  if (it != keys_by_spelling.end()) return it->second;
  static std::string unkept;
  std::string key = make_directory_key(dir);
  bool relative = dir.empty() || dir.front() != '/';
  if (relative && !current_dir) return unkept = std::move(key);  // the current directory is unknown: ask again next time
  return keys_by_spelling.emplace(std::string(dir), std::move(key)).first->second;
}

EntryKind kind_of_stat(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return EntryKind::Other;
}

EntryKind kind_at(const std::string& path) {
  looked_at_disk = true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EntryKind::Other;
  return kind_of_stat(st);
}

std::optional<Listing> read_listing(const std::string& key) {
  looked_at_disk = true;
  Listing listing;
  struct stat st {};
  struct timespec now {};
  if (::stat(key.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return std::nullopt;
  }
  listing.dir_mtime_ns = nanoseconds(st.st_mtim);
  listing.listed_at_ns = nanoseconds(now);
  DIR* dir = ::opendir(key.c_str());
  if (dir == nullptr) return std::nullopt;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::Other;
    bool no_link = false;
    switch (entry->d_type) {
      case DT_REG: kind = EntryKind::File; no_link = true; break;
      case DT_DIR: kind = EntryKind::Directory; no_link = true; break;
      case DT_LNK:
      case DT_UNKNOWN: kind = kind_at(join_host_path(key, name)); break;
      default: break;
    }
    // Not yet in the cache: nothing that the cache holds changes, and
    // nothing was folded.
    listing.entries.insert_or_assign(std::move(name), Entry{kind, no_link});
  }
  bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return std::nullopt;
  return listing;
}

Listing* cached_listing(const std::string& key) {
  auto spelling = resolved_spellings.find(key);
  if (spelling == resolved_spellings.end()) return nullptr;
  auto it = listings.find(spelling->second);
  return it == listings.end() ? nullptr : &it->second;
}

std::optional<std::string> resolved_directory(const std::string& key) {
  auto spelling = resolved_spellings.find(key);
  if (spelling != resolved_spellings.end()) return spelling->second;
  looked_at_disk = true;
  char* real = ::realpath(key.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved(real);
  std::free(real);
  resolved_spellings.emplace(key, resolved);
  return resolved;
}

// The cached listing of a directory, also when it was cached under another
// spelling.
Listing* known_listing(const std::string& key) {
  auto resolved = resolved_directory(key);
  if (!resolved) return nullptr;
  auto it = listings.find(*resolved);
  return it == listings.end() ? nullptr : &it->second;
}

// The cached listing, read now when there is none (then `read_now` says so).
Listing* load_listing(const std::string& key, bool* read_now = nullptr) {
  if (read_now != nullptr) *read_now = false;
  auto resolved = resolved_directory(key);
  if (!resolved) return nullptr;
  auto it = listings.find(*resolved);
  if (it != listings.end()) return &it->second;
  auto listing = read_listing(*resolved);
  if (!listing) return nullptr;
  if (read_now != nullptr) *read_now = true;
  cache_changed();
  return &(listings[*resolved] = std::move(*listing));
}

// Whether two names are the same but for the case of ASCII letters, as
// fold_name compares them.
bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_sjis_lead_byte(a[i])) {
      if (a[i] != b[i] || (i + 1 < a.size() && a[i + 1] != b[i + 1])) return false;
      ++i;
      continue;
    }
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// The name under which `name` is found in the listing: the exact name,
// else the first case-insensitive match (a directory first when one is
// wanted); none without any match.
std::optional<std::string> find_in(Listing& listing, const std::string& name, bool want_directory) {
  if (listing.entries.count(name) != 0) return name;
  if (!listing.folded && ++listing.misses == 1) {
    // The first in byte order, as the index keeps its names.
    const std::string* first = nullptr;
    const std::string* first_directory = nullptr;
    for (const auto& [candidate, entry] : listing.entries) {
      if (!same_folded(candidate, name)) continue;
      if (first == nullptr || candidate < *first) first = &candidate;
      if (entry.kind == EntryKind::Directory && (first_directory == nullptr || candidate < *first_directory)) {
        first_directory = &candidate;
      }
    }
    if (want_directory && first_directory != nullptr) return *first_directory;
    if (first == nullptr) return std::nullopt;
    return *first;
  }
  if (!listing.folded) {
    for (const auto& entry : listing.entries) listing.by_folded[fold_name(entry.first)].insert(entry.first);
    listing.folded = true;
  }
  auto it = listing.by_folded.find(fold_name(name));
  if (it == listing.by_folded.end()) return std::nullopt;
  if (want_directory) {
    for (const auto& candidate : it->second) {
      if (listing.entries.at(candidate).kind == EntryKind::Directory) return candidate;
    }
  }
  return *it->second.begin();
}

// The directory's time is that of the listing, and far enough from the
// moment of listing to prove that nothing changed since.
bool proven_unchanged_at(std::int64_t dir_mtime_ns, const Listing& listing) {
  return dir_mtime_ns == listing.dir_mtime_ns && listing.dir_mtime_ns < listing.listed_at_ns - unproven_change_ns;
}

// The directory's modification time now, or none.
std::optional<std::int64_t> directory_time(const std::string& key) {
  looked_at_disk = true;
  auto resolved = resolved_directory(key);
  struct stat st {};
  if (!resolved || ::stat(resolved->c_str(), &st) != 0) return std::nullopt;
  return nanoseconds(st.st_mtim);
}

bool proven_unchanged(const std::string& key, const Listing& listing) {
  auto now = directory_time(key);
  return now && proven_unchanged_at(*now, listing);
}

// The cached listing, read again when the directory may have changed since
// it was read.
Listing* current_listing(const std::string& key) {
  bool read_now = false;
  Listing* listing = load_listing(key, &read_now);
  if (listing == nullptr || read_now) return listing;
  // One look at the directory's time serves both tests.
  auto now = directory_time(key);
  if (now && proven_unchanged_at(*now, *listing)) {
    listing->distrusted = false;
    return listing;
  }
  auto resolved = resolved_directory(key);
  if (!resolved) return listing;
  // Here the time after the program's own last change would prove it.
  if (!listing->distrusted && listing->own_changed) listing->time_wanted = true;
  if (!listing->distrusted && listing->own_change_mtime_ns != 0 && now && *now == listing->own_change_mtime_ns) {
    return listing;
  }
  // Read now, the listing is what the disk holds after any program that ran.
  auto fresh = read_listing(*resolved);
  if (fresh) {
    cache_changed();
    bool time_wanted = listing->time_wanted;
    *listing = std::move(*fresh);
    listing->time_wanted = time_wanted;
  }
  return listing;
}

bool exists_as_written(const std::string& dir, const std::string& name) {
  looked_at_disk = true;
  struct stat st {};
  return ::lstat(join_host_path(dir.empty() ? "." : dir, name).c_str(), &st) == 0;
}

// The directory last looked in, by the spelling resolve_component got, its
// key and its listing: the files of a search are looked up one after
// another in one directory. Kept while the listings are (a listing keeps
// its place in `listings` until forget_directory_cache).
struct LastDirectory {
  std::string dir, key;
  Listing* listing = nullptr;
};
LastDirectory last_directory;

// The exact name in a listing that was not distrusted, and whether it is a
// link: the common case, without find_in's look for other spellings.
const Entry* exact_entry(const Listing& listing, const std::string& name) {
  auto it = listing.entries.find(name);
  return it == listing.entries.end() ? nullptr : &it->second;
}

std::string resolve_component(const std::string& dir, const std::string& name, bool last) {
  if (!name.empty() && name.front() == '.') return name;
  Listing* listing = nullptr;
  const std::string* key_of_dir = nullptr;
  if (last_directory.listing != nullptr && last_directory.dir == dir) {
    listing = last_directory.listing;
    key_of_dir = &last_directory.key;
  } else {
    key_of_dir = &directory_key(dir);
    listing = cached_listing(*key_of_dir);
    if (listing != nullptr) {
      last_directory = {dir, *key_of_dir, listing};
      key_of_dir = &last_directory.key;
    }
  }
  const std::string& key = *key_of_dir;
  bool read_now = false;
  if (listing != nullptr && !listing->distrusted) {
    if (const Entry* entry = exact_entry(*listing, name)) {
      if (last) last_no_link = entry->no_link;
      return name;
    }
  }
  if (listing != nullptr && listing->distrusted && !listing->time_checked) {
    // The first look since a program ran: a directory whose time proves
    // that nothing changed is trusted again.
    listing->time_checked = true;
    if (proven_unchanged(key, *listing)) listing->distrusted = false;
  }
  if (listing != nullptr && listing->distrusted) {
    // Since a program ran, only the disk says that a name is there; a
    // listing is read again only for a name that is not there as written.
    if (exists_as_written(dir, name)) return name;
    listing = current_listing(key);
    return listing == nullptr ? name : find_in(*listing, name, !last).value_or(name);
  }
  if (listing == nullptr) {
    // Looks for one name take it as written without listing the directory,
    // so that a short run (an archiver given one archive in a directory of
    // thousands) does not read it all. A look for a second name lists it,
    // so that a run that comes back to the same directories for every file
    // (the signboard directory, AIR) looks names up in memory instead of
    // asking the system each time.
    auto first = first_name_looked_up.try_emplace(key, FirstName{name}).first;
    if (first->second.name == name) {
      if (first->second.found) return name;
      if (exists_as_written(dir, name)) {
        first->second.found = true;
        return name;
      }
    }
    listing = load_listing(key, &read_now);
    if (listing == nullptr) return name;
  }
  if (auto found = find_in(*listing, name, !last)) {
    if (last && !listing->distrusted) last_no_link = listing->entries.at(*found).no_link;
    return *found;
  }
  if (read_now) return name;
  // Nothing found: the directory may have changed behind the cache.
  listing = current_listing(key);
  return listing == nullptr ? name : find_in(*listing, name, !last).value_or(name);
}

// The last component written with a trailing '.' and no other dot names
// the file without the dot.
void drop_empty_extension_dot(std::string& name) {
  if (name.size() >= 2 && name.back() == '.' && name.find('.') == name.size() - 1) {
    name.pop_back();
  }
}

}  // namespace

bool host_backslash_separates() { return false; }

std::string stored_name(std::string_view host) { return split_host_path(host).name; }

std::optional<std::string> suite_reading_of(std::string_view) { return std::nullopt; }

char directory_separator_for(std::string_view dir) { return starts_with_drive(dir) ? '\\' : '/'; }

std::optional<std::string> host_path(std::string_view given) {
  bool no_link = false;
  return host_path(given, no_link);
}

std::optional<std::string> host_path(std::string_view given, bool& listed_no_link) {
  listed_no_link = false;
  // A drive with a relative rest depends on the current directory's reading
  // through the map, which is looked up each time. Only a path with a drive
  // goes through the map, and only it needs the map unchanged.
  bool drive = starts_with_drive(given);
  // No host path begins with a drive: only a suite path may.
  if (drive && host_paths_only()) return std::nullopt;
  bool keep = !drive || (given.size() > 2 && (given[2] == '\\' || given[2] == '/'));
  if (keep) {
    if (drive) {
      std::uint64_t map_now = drive_map_generation();
      if (map_now != resolved_under_map) {
        cache_changed();
        resolved_under_map = map_now;
      }
    }
    auto known = resolved_paths.find(given);
    if (known != resolved_paths.end()) {
      listed_no_link = known->second.no_link;
      return known->second.host;
    }
  }
  std::string out;
  // A drive with a relative rest starts from the drive's current directory.
  const std::string absolute = drive ? from_drive_current_directory(given) : std::string();
  std::string_view path = drive ? std::string_view(absolute) : given;
  if (starts_with_drive(path)) {
    auto root = mapped_drive_root(path[0]);
    if (!root) {
      report_unmapped_drive(path[0]);
      return std::nullopt;
    }
    out = *root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out != "/") out += '/';
    path.remove_prefix(2);
    while (!path.empty() && (path.front() == '\\' || path.front() == '/')) path.remove_prefix(1);
  }
  std::string rest(path);
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (is_sjis_lead_byte(rest[i]) && i + 1 < rest.size()) {
      ++i;
      continue;
    }
    if (rest[i] == '\\') rest[i] = '/';
  }
  looked_at_disk = false;
  last_no_link = false;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == '/') {
      out += '/';
      ++i;
      continue;
    }
    std::size_t end = rest.find('/', i);
    bool last = end == std::string::npos;
    if (last) end = rest.size();
    std::string name = rest.substr(i, end - i);
    i = end;
    if (name == "." || name == "..") {
      out += name;
      continue;
    }
    if (last) drop_empty_extension_dot(name);
    out += resolve_component(out, name, last);
  }
  listed_no_link = last_no_link;
  if (keep && !looked_at_disk) resolved_paths.emplace(std::string(given), ResolvedPath{out, last_no_link});
  return out;
}

void forget_directory_cache() {
  cache_changed();
  last_directory = {};
  listings.clear();
  resolved_spellings.clear();
  first_name_looked_up.clear();
  current_dir.reset();
  keys_by_spelling.clear();
}

void distrust_directory_cache() {
  cache_changed();
  for (auto& [dir, listing] : listings) {
    listing.distrusted = true;
    listing.time_checked = false;
  }
  for (auto& [dir, first] : first_name_looked_up) first.found = false;
}

std::optional<std::vector<DirectoryEntry>> list_host_directory(std::string_view host_dir) {
  Listing* listing = current_listing(directory_key(host_dir));
  if (listing == nullptr) return std::nullopt;
  // In byte order, as the index keeps its names. Sorted by the first eight
  // bytes read as one number, the whole names compared only where those are
  // the same: a directory of thousands is listed once a run.
  struct Sorted {
    std::uint64_t head;
    const std::pair<const std::string, Entry>* item;
  };
  std::vector<Sorted> order;
  order.reserve(listing->entries.size());
  for (const auto& item : listing->entries) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      unsigned char byte = i < item.first.size() ? static_cast<unsigned char>(item.first[i]) : 0;
      head = head << 8 | byte;
    }
    order.push_back({head, &item});
  }
  std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
    return a.head != b.head ? a.head < b.head : a.item->first < b.item->first;
  });
  std::vector<DirectoryEntry> out;
  out.reserve(order.size());
  for (const Sorted& s : order) {
    const std::string& name = s.item->first;
    out.push_back({name, s.item->second.kind, name.front() == '.'});
  }
  return out;
}

namespace {

// The cached listing of the directory that holds `host`, if there is one,
// and the bare name.
std::pair<Listing*, std::string> listing_of_parent(std::string_view host) {
  HostPathParts parts = split_host_path(host);
  return {known_listing(directory_key(parts.dir)), parts.name};
}

// After the program's own change, noted in the listing: the directory's
// time now (when the listing was current before the change), where a look
// has needed it; else no time, so that nothing is proven by one from before.
void note_own_change(Listing& listing, std::string_view host) {
  if (listing.distrusted) return;
  listing.own_changed = true;
  if (!listing.time_wanted) {
    listing.own_change_mtime_ns = 0;
    return;
  }
  auto resolved = resolved_directory(directory_key(split_host_path(host).dir));
  struct stat st {};
  if (!resolved || ::stat(resolved->c_str(), &st) != 0) {
    listing.own_change_mtime_ns = 0;
    return;
  }
  listing.own_change_mtime_ns = nanoseconds(st.st_mtim);
}

}  // namespace

namespace {

// The program's own change to the listing of the directory that holds
// `host`, without the look at the directory's time that follows it.
Listing* change_added(std::string_view host, std::optional<EntryKind> kind) {
  auto [listing, name] = listing_of_parent(host);
  if (listing == nullptr || name.empty()) return nullptr;
  add_entry(*listing, name, kind ? *kind : kind_at(std::string(host)));
  return listing;
}

Listing* change_removed(std::string_view host) {
  HostPathParts parts = split_host_path(host);
  auto first = first_name_looked_up.find(directory_key(parts.dir));
  if (first != first_name_looked_up.end() && first->second.name == parts.name) {
    first->second.found = false;
    cache_changed();
  }
  auto [listing, name] = listing_of_parent(host);
  if (listing == nullptr || name.empty()) return nullptr;
  remove_entry(*listing, name);
  return listing;
}

}  // namespace

void note_file_added(std::string_view host, std::optional<EntryKind> kind) {
  if (Listing* listing = change_added(host, kind)) note_own_change(*listing, host);
}

void note_file_removed(std::string_view host) {
  if (Listing* listing = change_removed(host)) note_own_change(*listing, host);
}

void note_file_renamed(std::string_view from, std::string_view to, std::optional<EntryKind> kind) {
  Listing* gone = change_removed(from);
  Listing* come = change_added(to, kind);
  // One look at the time of each directory the rename changed.
  if (gone != nullptr) note_own_change(*gone, from);
  if (come != nullptr && come != gone) note_own_change(*come, to);
}

}  // namespace veldmor
