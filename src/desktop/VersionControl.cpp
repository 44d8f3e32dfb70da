// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/VersionControl.h"

#include "desktop/GitIndex.h"
#include "desktop/HgDirstate.h"
#include "desktop/PathHash.h"
#include "platform/BoundedFile.h"
#include "platform/Drives.h"
#include "platform/SqliteFile.h"

#include <algorithm>

namespace kelvanor::desktop {

namespace {

// Bounds of what is read: a .git file, HEAD, commondir and requires are a
// line or a few; a configuration a few kilobytes; an index or a dirstate of
// millions of paths a few hundred megabytes.
constexpr std::size_t kLineFile = 64 * 1024;
constexpr std::size_t kConfigFile = 1024 * 1024;
constexpr std::size_t kStateFile = std::size_t{1} << 30;

// None of these names is telling by itself, so a bare repository counts only when all three stand
// in one folder.
constexpr std::uint32_t kBareGit =
    MarkBit(Marker::Head) | MarkBit(Marker::Objects) | MarkBit(Marker::Refs);
constexpr std::uint32_t kSubversionRepository =
    MarkBit(Marker::Format) | MarkBit(Marker::Db) | MarkBit(Marker::Hooks) | MarkBit(Marker::Conf);
constexpr std::uint32_t kMercurialStore = MarkBit(Marker::Requires) | MarkBit(Marker::Store);
// Any single one of these names is enough to make a folder a working copy.
constexpr std::uint32_t kWorkingCopies =
    MarkBit(Marker::Git) | MarkBit(Marker::Mercurial) | MarkBit(Marker::Subversion) |
    MarkBit(Marker::Bazaar) | MarkBit(Marker::FossilCheckout) | MarkBit(Marker::FossilCheckoutOld) |
    MarkBit(Marker::Darcs) | MarkBit(Marker::Pijul) | MarkBit(Marker::Jujutsu);

// True only when every bit of `all` is set, not just some of them.
bool Has(std::uint32_t marks, std::uint32_t all) {
    return (marks & all) == all;
}

// The root already ends in "/", so a second one is left out: "/" and "a" give "/a".
std::string Joined(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (joined != "/") {
        joined += '/';
    }
    joined += name;
    return joined;
}

// Line ends are cut only from the back, blanks and tabs from both sides. The result is a view into
// the argument and lives no longer than it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// A folder named in a file of a repository: absolute, or relative to `from`.
std::string FolderNamed(std::string_view named, const std::string& from) {
    // Trimming takes off the line end such files close with. "../x" named from "/w/a" is handed on
    // as "/w/a/../x"; callers take an empty result as no usable folder.
    const std::string text(Trimmed(named));
    return platform::PlainHostPath(text.starts_with('/') ? text : Joined(from, text));
}

// Folds A-Z only; any other byte has to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// What this reader takes from a git configuration: core.worktree and
// core.ignorecase.
struct GitConfig {
    std::optional<std::string> worktree;
    bool ignoreCase = false;
};

// Goes through the text line by line, remembering only whether the current section is [core].
// Where a key is set more than once, the last setting counts; worktree stays empty when it is
// never given a value.
GitConfig ParseGitConfig(std::string_view text) {
    GitConfig config;
    bool core = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        // The line is taken off before any `continue`, so each round shortens the text and the
        // loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // The whole text between the brackets is compared, so a subsection such as [core "x"]
            // does not count as core.
            core = close != std::string_view::npos &&
                   EqualsNoCase(Trimmed(line.substr(1, close - 1)), "core");
            // A key may follow the section on the same line: "[core] ignorecase = true" goes on
            // with "ignorecase = true".
            line = close == std::string_view::npos ? std::string_view()
                                                   : Trimmed(line.substr(close + 1));
            if (line.empty()) {
                continue;
            }
        }
        if (!core) {
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string_view key = Trimmed(line.substr(0, equals));
        std::string value;
        if (equals != std::string_view::npos) {
            bool quoted = false;
            // Quotes are dropped and a comment sign ends the value only outside them. For `"a;b" ;
            // note` the first ";" is inside the quotes and is kept, the second ends the loop, and
            // trimming leaves `a;b`.
            for (std::size_t i = equals + 1; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '"') {
                    quoted = !quoted;
                } else if (c == '\\' && i + 1 < line.size()) {
                    const char next = line[++i];
                    value += next == 'n' ? '\n' : next == 't' ? '\t' : next;
                } else if (!quoted && (c == '#' || c == ';')) {
                    break;
                } else {
                    value += c;
                }
            }
            value = std::string(Trimmed(value));
        }
        // A key without "=" carries no path and is passed over here, while for the boolean below
        // the bare key means true.
        if (EqualsNoCase(key, "worktree") && equals != std::string_view::npos) {
            config.worktree = value;
        } else if (EqualsNoCase(key, "ignorecase")) {
            config.ignoreCase = equals == std::string_view::npos || EqualsNoCase(value, "true") ||
                                EqualsNoCase(value, "yes") || EqualsNoCase(value, "on") ||
                                value == "1";
        }
    }
    return config;
}

// A drive folder's parent ("D:\a\b\" -> "D:\a\"); false for the root.
bool ToParent(std::string& folder) {
    if (folder.size() <= 3) {
        return false;
    }
    // The closing "\" goes first, or rfind would find that one and the folder would stay as it
    // was.
    folder.pop_back();
    folder.resize(folder.rfind('\\') + 1);
    return true;
}

} // namespace

// One working copy marker is enough, while a repository or store needs its full set; a folder that
// merely holds something called "objects" is no owner.
bool MarksAnOwner(std::uint32_t marks) {
    return (marks & kWorkingCopies) != 0 || Has(marks, kBareGit) ||
           Has(marks, kSubversionRepository) || Has(marks, kMercurialStore);
}

// Bit i stands for kMarkerNames[i], so the order of that array has to agree with the bits MarkBit
// gives. Names are compared exactly, letter case included; unknown names add nothing.
std::uint32_t MarksOfNames(const std::vector<std::string>& names) {
    std::uint32_t marks = 0;
    for (const std::string& name : names) {
        for (std::size_t i = 0; i < kMarkerNames.size(); ++i) {
            if (name == kMarkerNames[i]) {
                marks |= std::uint32_t{1} << i;
            }
        }
    }
    return marks;
}

namespace {

// Folders are keyed with a closing "\", the form OwnersOf asks with while it climbs; "D:\a" and
// "D:\a\" share one key.
std::string FolderKey(std::string_view folder) {
    std::string key(folder);
    if (key.empty() || key.back() != '\\') {
        key += '\\';
    }
    return key;
}

} // namespace

// A folder without an owner is not stored, and MarksOf then answers 0 for it. Recording a folder
// again replaces its marks.
void MarkedFolders::Record(std::string_view folder, std::uint32_t marks) {
    if (MarksAnOwner(marks)) {
        folders_[FolderKey(folder)] = marks;
    }
}

void MarkedFolders::RecordUnknown(std::string_view folder) {
    unknown_.insert(FolderKey(folder));
}

// Nothing means the listing could not tell and the caller has to look for itself; 0 means no owner
// is there. Unknown wins over recorded marks. The folder must already end in "\", since it is not
// passed through FolderKey here.
std::optional<std::uint32_t> MarkedFolders::MarksOf(const std::string& folder) const {
    if (!unknown_.empty() && unknown_.count(folder) != 0) {
        return std::nullopt;
    }
    const auto found = folders_.find(folder);
    return found == folders_.end() ? 0 : found->second;
}

// Git work trees, Mercurial and Subversion working copies are read to learn which files they
// track; the other kinds keep each file below them without reading.
enum class OwnerKind {
    GitWorkTree,
    GitRepository,
    Mercurial,
    MercurialStore,
    Subversion,
    SubversionRepository,
    Bazaar,
    Fossil,
    Darcs,
    Pijul,
    Jujutsu,
};

// One working copy or repository. AddOwner puts it behind a unique_ptr in owners_, so its address
// holds while that vector grows and reader threads can keep plain pointers to it. Whoever moves
// `state` from 0 to 1 is the only one to write the fields Load fills.
struct VersionControl::Owner {
    OwnerKind kind = OwnerKind::Bazaar;
    std::string hostFolder; // the folder that holds the marker
    std::string gitDir;     // a work tree's repository, where it is known ahead
    // A file's path below the owner is `prefix` and its drive path from
    // character `driveSkip` on; only drive paths beginning with `base` lie
    // below it ("" for every path of the drive).
    std::string base;
    // With the drive's root at "/w/p/d" and the work tree at "/w", the prefix is "p/d/"; "D:\a.c"
    // less its first 3 characters then becomes "p/d/a.c", the name the index uses.
    std::string prefix;
    std::size_t driveSkip = 3;
    // Reading ahead: 0 not taken, 1 being read, 2 read (the fields below are
    // then set, seen by whoever sees 2).
    std::atomic<int> state{0};
    // Set where the tracked files could not be read: then each path below the owner is kept.
    bool everyFile = false;
    // Has to be settled before the first path is hashed; the stored hashes and the hash of a
    // question agree only under the same folding.
    bool fold = false;
    std::vector<std::uint64_t> files; // sorted hashes
    std::vector<std::string> folders; // of a sparse index, each ending in "/"
};

// The order of the steps matters: owners above the drive come first, work trees named by a
// configuration are put in front of them, and the readers start last, when the owners they are to
// read have been made. Without a drive root nothing is set up and Keeps answers None.
VersionControl::VersionControl(const platform::Host& host, char letter, const MarkedFolders* marked,
                               bool caseInsensitive, int helpers)
    : host_(host), letter_(platform::DriveLetterOf(letter)), marked_(marked),
      caseInsensitive_(caseInsensitive) {
    driveRoot_ = platform::ResolvedHostPath(host, std::string(1, letter_) + ":\\");
    if (!driveRoot_) {
        return;
    }
    // The folders that hold the drive's root, nearest first: a work tree
    // there names the drive's files from its own root.
    std::string above = *driveRoot_;
    while (above != "/") {
        // The step up comes before the look, so the drive's root itself is not examined here;
        // OwnersOf meets it as "D:\". From "/mnt/d" the loop looks at "/mnt", then at "/", and
        // ends.
        const std::size_t slash = above.rfind('/');
        above = slash == 0 ? std::string("/") : above.substr(0, slash);
        const std::uint32_t marks = MarksOfNames(platform::HostFolderNames(above));
        if (!MarksAnOwner(marks)) {
            continue;
        }
        // The part of the root below `above`, closed with "/". One character more than the length
        // is skipped for the separator, except at "/", which is its own separator.
        const std::string prefix = driveRoot_->substr(above == "/" ? 1 : above.size() + 1) + "/";
        std::vector<int> owners;
        AddOwners(marks, above, {}, owners);
        for (int index : owners) {
            owners_[static_cast<std::size_t>(index)]->prefix = prefix;
            owners_[static_cast<std::size_t>(index)]->driveSkip = 3;
            aboveDrive_.push_back(index);
        }
    }
    if (marked_ != nullptr) {
        AddWorkTreesElsewhere();
        if (helpers > 0) {
            ReadAhead(helpers);
        }
    }
}

// Readers look at stopping_ only between owners, so the one being read is finished first. They use
// this object's members and must be joined before those go away.
VersionControl::~VersionControl() {
    stopping_ = true;
    for (std::thread& reader : readers_) {
        reader.join();
    }
}

// Makes the owners on the calling thread, then lets up to `helpers` threads load them. ahead_ is
// complete before the first thread starts and is not changed afterwards, so the threads go through
// it without a lock.
void VersionControl::ReadAhead(int helpers) {
    // Every owner of every folder the listing found, made now: the
    // questions find them made.
    for (const auto& [folder, marks] : marked_->folders()) {
        std::vector<int> owners;
        const std::optional<std::string> hostFolder = host_.HostPath(folder);
        AddOwners(marks, hostFolder.value_or(std::string()), folder, owners);
        ownersAt_.emplace(folder, std::move(owners));
    }
    // Only these kinds have anything to load. The list also takes in owners above the drive and
    // work trees found through a configuration.
    for (const std::unique_ptr<Owner>& owner : owners_) {
        if (owner->kind == OwnerKind::GitWorkTree || owner->kind == OwnerKind::Mercurial ||
            owner->kind == OwnerKind::Subversion) {
            ahead_.push_back(owner.get());
        }
    }
    if (ahead_.size() < 2) {
        return; // one is read as soon when asked
    }
    // No more threads than owners: 8 helpers and 3 owners give 3 threads.
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(helpers), ahead_.size());
    for (std::size_t i = 0; i < threads; ++i) {
        readers_.emplace_back([this] {
            // The atomic increment hands each index to one thread only.
            for (std::size_t next = nextAhead_++; next < ahead_.size() && !stopping_;
                 next = nextAhead_++) {
                int free = 0;
                Owner& owner = *ahead_[next];
                // Fails when a question has already claimed this owner through Loaded; the reader
                // then moves on to the next.
                if (owner.state.compare_exchange_strong(free, 1)) {
                    Load(owner);
                    owner.state.store(2, std::memory_order_release);
                    owner.state.notify_all();
                }
            }
        });
    }
}

// Returns only once the owner's fields are set. The exchange decides who reads: if the state was 0
// this thread does, otherwise it waits for the one that claimed it, or goes straight through at 2.
void VersionControl::Loaded(Owner& owner) {
    int free = 0;
    if (owner.state.compare_exchange_strong(free, 1)) {
        Load(owner); // no reader took it yet: read here
        owner.state.store(2, std::memory_order_release);
        owner.state.notify_all();
        return;
    }
    for (int seen = owner.state.load(std::memory_order_acquire); seen != 2;
         seen = owner.state.load(std::memory_order_acquire)) {
        // Sleeps while the state is still `seen`; the loop checks again after each wake-up. The
        // acquire load that sees 2 pairs with the release store, which makes the loaded fields
        // visible here.
        owner.state.wait(seen, std::memory_order_acquire);
    }
}

// Counts owners loaded ahead or on demand; kinds that need no reading stay at 0 and are not
// counted.
std::size_t VersionControl::ownersRead() const {
    return static_cast<std::size_t>(
        std::count_if(owners_.begin(), owners_.end(),
                      [](const std::unique_ptr<Owner>& o) { return o->state == 2; }));
}

// Returns an index into owners_, the form in which all the owner lists refer to an owner.
int VersionControl::AddOwner(OwnerKind kind, const std::string& hostFolder,
                             const std::string& base) {
    auto owner = std::make_unique<Owner>();
    owner->kind = kind;
    owner->hostFolder = hostFolder;
    owner->base = base;
    // An empty base means the whole drive, so only "D:\" is skipped. With base "D:\a\" 5
    // characters go, and "D:\a\b.c" leaves "b.c".
    owner->driveSkip = base.empty() ? 3 : base.size();
    owners_.push_back(std::move(owner));
    return static_cast<int>(owners_.size() - 1);
}

// A folder can carry several markers, and each adds an owner of its own. Their order counts: Keeps
// takes the first owner that keeps the file, so it decides which Protection is reported.
void VersionControl::AddOwners(std::uint32_t marks, const std::string& hostFolder,
                               const std::string& base, std::vector<int>& owners) {
    auto add = [&](OwnerKind kind) { owners.push_back(AddOwner(kind, hostFolder, base)); };
    const std::pair<Marker, OwnerKind> kinds[] = {
        {Marker::Git, OwnerKind::GitWorkTree},       {Marker::Mercurial, OwnerKind::Mercurial},
        {Marker::Subversion, OwnerKind::Subversion}, {Marker::Bazaar, OwnerKind::Bazaar},
        {Marker::FossilCheckout, OwnerKind::Fossil}, {Marker::Darcs, OwnerKind::Darcs},
        {Marker::Pijul, OwnerKind::Pijul},           {Marker::Jujutsu, OwnerKind::Jujutsu},
    };
    for (const auto& [marker, kind] : kinds) {
        if ((marks & MarkBit(marker)) != 0) {
            add(kind);
        }
    }
    // With both Fossil names present the loop above has already added the checkout; this avoids a
    // second owner for it.
    if ((marks & MarkBit(Marker::FossilCheckoutOld)) != 0 &&
        (marks & MarkBit(Marker::FossilCheckout)) == 0) {
        add(OwnerKind::Fossil);
    }
    if (Has(marks, kBareGit)) {
        add(OwnerKind::GitRepository);
    }
    if (Has(marks, kSubversionRepository)) {
        add(OwnerKind::SubversionRepository);
    }
    if (Has(marks, kMercurialStore)) {
        add(OwnerKind::MercurialStore);
    }
}

namespace {

// Where the files of the host folder `folder` begin in the drive's paths: a
// folder of the drive (`base`), or a folder that holds the drive's root
// (`prefix`, the drive's root below it). False where the drive holds none of
// it.
bool BaseOf(const platform::Host& host, char letter, const std::string& driveRoot,
            const std::string& folder, std::string& base, std::string& prefix) {
    const std::string real = platform::ResolvedAsFarAsThere(folder);
    // The folder holds the drive's root or is that root, so each drive path lies below it and no
    // base is needed. Where the two are the same folder the prefix is empty as well.
    if (platform::IsAtOrBelowHostFolder(driveRoot, real)) {
        base.clear();
        prefix = driveRoot == real ? std::string()
                                   : driveRoot.substr(real == "/" ? 1 : real.size() + 1) + "/";
        return true;
    }
    const std::vector<std::string> places = platform::DriveFoldersOf(host, letter, real);
    if (places.empty()) {
        return false;
    }
    base = places.front();
    prefix.clear();
    return true;
}

} // namespace

void VersionControl::AddWorkTreesElsewhere() {
    // A repository whose core.worktree names another folder tracks the files
    // of that folder: its work tree is found by the repository, not by a
    // marker beside the files.
    for (const auto& [folder, marks] : marked_->folders()) {
        // With a .git marker present the repository is taken from there, even if the folder also
        // has the names of a bare one.
        const bool workTree = (marks & MarkBit(Marker::Git)) != 0;
        if (!workTree && !Has(marks, kBareGit)) {
            continue;
        }
        const std::optional<std::string> hostFolder = platform::ResolvedHostPath(host_, folder);
        if (!hostFolder) {
            continue;
        }
        const std::string gitDir = workTree ? Joined(*hostFolder, ".git") : *hostFolder;
        // Where .git is a file, nothing can be read below it, so no worktree setting is found and
        // the folder is passed over; Load follows such files itself.
        const platform::BoundedRead config =
            platform::ReadBoundedFile(Joined(gitDir, "config"), kConfigFile);
        const GitConfig parsed = config.ok() ? ParseGitConfig(config.bytes) : GitConfig();
        if (!parsed.worktree) {
            continue;
        }
        const std::string tree = FolderNamed(*parsed.worktree, gitDir);
        // A setting that leads back to the marker's own folder needs no second owner: AddOwners
        // makes one from the marker.
        if (tree.empty() ||
            platform::ResolvedAsFarAsThere(tree) == platform::ResolvedAsFarAsThere(*hostFolder)) {
            continue;
        }
        std::string base;
        std::string prefix;
        if (!BaseOf(host_, letter_, *driveRoot_, tree, base, prefix)) {
            continue;
        }
        // The owner is tied to the place of the files, not of the repository. Filling gitDir tells
        // Load that the work tree is already settled.
        const int index = AddOwner(OwnerKind::GitWorkTree, *hostFolder, base);
        Owner& owner = *owners_[static_cast<std::size_t>(index)];
        owner.gitDir = gitDir;
        owner.prefix = prefix;
        const std::string key = base;
        // An empty base means the tree holds the drive's root, so it concerns each path; at the
        // front of aboveDrive_ it is asked before the owners found by climbing. Any other tree is
        // found when OwnersOf passes its base.
        if (key.empty()) {
            aboveDrive_.insert(aboveDrive_.begin(), index);
        } else {
            elsewhere_[key].push_back(index);
        }
    }
}

// Asks the listing first, then earlier probes, and only then the host's folder. The answer of a
// probe is remembered, also 0 for a folder without a host path, so each folder is looked up on the
// host at most once.
std::uint32_t VersionControl::FolderMarks(const std::string& folder) {
    if (marked_ != nullptr) {
        if (const std::optional<std::uint32_t> marks = marked_->MarksOf(folder)) {
            return *marks;
        }
    }
    const auto known = probed_.find(folder);
    if (known != probed_.end()) {
        return known->second;
    }
    const std::optional<std::string> hostFolder = host_.HostPath(folder);
    const std::uint32_t marks =
        hostFolder ? MarksOfNames(platform::HostFolderNames(*hostFolder)) : 0;
    probed_.emplace(folder, marks);
    return marks;
}

// Climbs from the folder to the drive's root and collects owners, nearest first. `folder` must end
// in "\". The result is lastOwners_ itself, so the next call overwrites it.
const std::vector<int>& VersionControl::OwnersOf(const std::string& folder) {
    lastOwners_.clear();
    std::string at = folder;
    for (;;) {
        // Owners are made once per folder and reused, which also keeps what Load has read for
        // them. Folders without owners are not cached here; FolderMarks answers for them again.
        if (const auto cached = ownersAt_.find(at); cached != ownersAt_.end()) {
            lastOwners_.insert(lastOwners_.end(), cached->second.begin(), cached->second.end());
        } else if (const std::uint32_t marks = FolderMarks(at); MarksAnOwner(marks)) {
            std::vector<int> owners;
            const std::optional<std::string> hostFolder = host_.HostPath(at);
            AddOwners(marks, hostFolder.value_or(std::string()), at, owners);
            lastOwners_.insert(lastOwners_.end(), owners.begin(), owners.end());
            ownersAt_.emplace(at, std::move(owners));
        }
        if (const auto other = elsewhere_.find(at); other != elsewhere_.end()) {
            lastOwners_.insert(lastOwners_.end(), other->second.begin(), other->second.end());
        }
        if (!ToParent(at)) {
            break;
        }
    }
    // These lie outside the drive's root, farther away than anything met on the climb, and so come
    // last.
    lastOwners_.insert(lastOwners_.end(), aboveDrive_.begin(), aboveDrive_.end());
    return lastOwners_;
}

namespace {

// The repository of a work tree from its .git entry: a folder, or a file
// "gitdir: <folder>" (a linked work tree, a submodule). Nothing where it
// cannot be followed.
std::optional<std::string> GitDirOf(const std::string& workTree) {
    const std::string marker = Joined(workTree, ".git");
    const platform::BoundedRead read = platform::ReadBoundedFile(marker, kLineFile);
    if (read.error == platform::FileReadError::NotRegular) {
        return marker; // a folder, or a link to one; HEAD tells whether it is one
    }
    if (!read.ok() || !read.bytes.starts_with("gitdir:")) {
        return std::nullopt;
    }
    // 7 is the length of "gitdir:"; FolderNamed drops the blank and the line end around the path
    // and takes a relative one from the work tree.
    std::string gitDir = FolderNamed(std::string_view(read.bytes).substr(7), workTree);
    if (gitDir.empty()) {
        return std::nullopt;
    }
    return gitDir;
}

} // namespace

// Fills in what the owner tracks, called once per owner by whoever claimed its state. Returning
// early with no files means nothing is tracked; everyFile means it cannot be known. Apart from the
// owner it uses only members that stay fixed after construction, not the lookup caches, because it
// may run on a reader thread while questions are being answered.
void VersionControl::Load(Owner& owner) {
    auto everyFile = [&owner] { owner.everyFile = true; };
    // Needs owner.fold to be set already. The hashes are sorted because KeptBy searches them by
    // halving.
    auto keep = [&owner](const std::vector<std::string>& paths) {
        owner.files.reserve(paths.size());
        for (const std::string& path : paths) {
            owner.files.push_back(PathHash::Of(path, owner.fold));
        }
        std::sort(owner.files.begin(), owner.files.end());
    };
    switch (owner.kind) {
    case OwnerKind::GitWorkTree: {
        // True for owners from AddWorkTreesElsewhere, which already have their repository, base
        // and prefix.
        const bool elsewhere = !owner.gitDir.empty();
        const std::optional<std::string> gitDir =
            elsewhere ? std::optional<std::string>(owner.gitDir) : GitDirOf(owner.hostFolder);
        // A repository that cannot be followed (moved, removed) keeps every
        // file: what it tracks cannot be known.
        if (!gitDir || !platform::ReadBoundedFile(Joined(*gitDir, "HEAD"), kLineFile).ok()) {
            return everyFile();
        }
        // A linked work tree has its own HEAD and index but shares the configuration. With gitDir
        // "/r/.git/worktrees/a" and commondir "../..", the configuration is read from "/r/.git".
        // Without this file the repository is its own common folder.
        const platform::BoundedRead common =
            platform::ReadBoundedFile(Joined(*gitDir, "commondir"), kLineFile);
        const std::string commonDir = common.ok() ? FolderNamed(common.bytes, *gitDir) : *gitDir;
        const platform::BoundedRead config =
            platform::ReadBoundedFile(Joined(commonDir, "config"), kConfigFile);
        GitConfig parsed = config.ok() ? ParseGitConfig(config.bytes) : GitConfig();
        if (common.ok()) {
            // A linked work tree: the common core.worktree is the main work
            // tree's; its own lies in config.worktree.
            parsed.worktree.reset();
            const platform::BoundedRead own =
                platform::ReadBoundedFile(Joined(*gitDir, "config.worktree"), kConfigFile);
            if (own.ok()) {
                const GitConfig worktree = ParseGitConfig(own.bytes);
                parsed.worktree = worktree.worktree;
                // Either file can turn folding on; the work tree's own cannot turn it off again.
                parsed.ignoreCase = parsed.ignoreCase || worktree.ignoreCase;
            }
        }
        owner.fold = caseInsensitive_ || parsed.ignoreCase;
        if (!elsewhere && parsed.worktree) {
            const std::string tree = FolderNamed(*parsed.worktree, *gitDir);
            if (platform::ResolvedAsFarAsThere(tree) !=
                platform::ResolvedAsFarAsThere(owner.hostFolder)) {
                // Its files are those of that folder, told from there.
                if (!driveRoot_ ||
                    !BaseOf(host_, letter_, *driveRoot_, tree, owner.base, owner.prefix)) {
                    // No drive path begins with a NUL character, so KeptBy answers None for each:
                    // the files of this tree are not on this drive.
                    owner.base = std::string(1, '\0');
                }
                owner.driveSkip = owner.base.empty() ? 3 : owner.base.size();
            }
        }
        const platform::BoundedRead index =
            platform::ReadBoundedFile(Joined(*gitDir, "index"), kStateFile);
        if (index.error == platform::FileReadError::Missing) {
            return; // nothing added yet: nothing tracked
        }
        if (!index.ok()) {
            return everyFile();
        }
        // A split index leaves part of its entries in a second file, named by the first. It is
        // looked for beside the index, then in the common folder; the bytes are moved out to spare
        // a copy of a large file.
        auto shared = [&](std::string_view name) -> std::optional<std::string> {
            const std::string file = "sharedindex." + std::string(name);
            for (const std::string& folder : {*gitDir, commonDir}) {
                platform::BoundedRead read =
                    platform::ReadBoundedFile(Joined(folder, file), kStateFile);
                if (read.ok()) {
                    return std::move(read.bytes);
                }
            }
            return std::nullopt;
        };
        std::optional<GitIndexHashes> hashes = ReadGitIndexHashes(index.bytes, shared, owner.fold);
        if (!hashes) {
            return everyFile();
        }
        // These are hashed with owner.fold already and need only sorting for the search.
        owner.files = std::move(hashes->files);
        std::sort(owner.files.begin(), owner.files.end());
        owner.folders = std::move(hashes->folders);
        return;
    }
    case OwnerKind::Mercurial: {
        owner.fold = caseInsensitive_;
        const std::string store = Joined(owner.hostFolder, ".hg");
        const platform::BoundedRead requirements =
            platform::ReadBoundedFile(Joined(store, "requires"), kLineFile);
        // A missing file is fine and leads to the first dirstate format below. Any other failure
        // leaves the format unknown, so all files are kept.
        if (!requirements.ok() && requirements.error != platform::FileReadError::Missing) {
            return everyFile();
        }
        const platform::BoundedRead dirstate =
            platform::ReadBoundedFile(Joined(store, "dirstate"), kStateFile);
        if (dirstate.error == platform::FileReadError::Missing) {
            return; // nothing added yet
        }
        if (!dirstate.ok()) {
            return everyFile();
        }
        std::optional<std::vector<std::string>> paths;
        // In the second format the dirstate is only a docket that names the data file. If the
        // docket, the data file or its parsing fails, `paths` stays empty and everything is kept.
        if (requirements.ok() && RequiresDirstateV2(requirements.bytes)) {
            if (const std::optional<HgDocket> docket = ParseHgDocket(dirstate.bytes)) {
                const platform::BoundedRead data =
                    platform::ReadBoundedFile(Joined(store, docket->dataFile), kStateFile);
                if (data.ok()) {
                    paths = ParseHgDirstateV2(data.bytes, *docket);
                }
            }
        } else {
            paths = ParseHgDirstate(dirstate.bytes);
        }
        if (!paths) {
            return everyFile();
        }
        return keep(*paths);
    }
    case OwnerKind::Subversion: {
        owner.fold = caseInsensitive_;
        // The working copy's own database names every node it versions
        // (added, copied and deleted ones too) and every node it keeps
        // changes of. A working copy of the older formats keeps no wc.db:
        // all of it is kept.
        std::vector<std::string> paths;
        // A path in both tables is hashed twice, which does no harm to the search. Any read error,
        // a missing database included, keeps all files.
        const platform::FileReadError read = platform::ReadSqliteTexts(
            Joined(Joined(owner.hostFolder, ".svn"), "wc.db"),
            "SELECT local_relpath FROM nodes UNION ALL SELECT local_relpath FROM actual_node", {},
            paths);
        if (read != platform::FileReadError::None) {
            return everyFile();
        }
        return keep(paths);
    }
    // KeptBy answers for these kinds before loading, and ReadAhead does not list them.
    default:
        return;
    }
}

// Tells whether this one owner keeps the file, and why. Kinds that are not read answer at once;
// the rest are loaded if need be and asked by hash, then by sparse folder.
Protection VersionControl::KeptBy(Owner& owner, std::string_view drivePath) {
    switch (owner.kind) {
    case OwnerKind::GitRepository:
        return Protection::GitRepository;
    case OwnerKind::SubversionRepository:
        return Protection::SubversionRepository;
    case OwnerKind::MercurialStore:
        return Protection::MercurialRepository;
    case OwnerKind::Bazaar:
        return Protection::BazaarWorkingCopy;
    case OwnerKind::Fossil:
        return Protection::FossilCheckout;
    case OwnerKind::Darcs:
        return Protection::DarcsRepository;
    case OwnerKind::Pijul:
        return Protection::PijulRepository;
    case OwnerKind::Jujutsu:
        return Protection::JujutsuWorkingCopy;
    case OwnerKind::GitWorkTree:
    case OwnerKind::Mercurial:
    case OwnerKind::Subversion:
        break;
    }
    // Has to come before base, prefix and driveSkip are used, since Load may move a git work tree
    // to another folder.
    if (owner.state.load(std::memory_order_acquire) != 2) {
        Loaded(owner);
    }
    if (!owner.base.empty() && !drivePath.starts_with(owner.base)) {
        return Protection::None;
    }
    const bool git = owner.kind == OwnerKind::GitWorkTree;
    const bool mercurial = owner.kind == OwnerKind::Mercurial;
    // Tested after the base, so an unreadable repository keeps only the files below its own
    // folder.
    if (owner.everyFile) {
        return git         ? Protection::UnreadGitWorkTree
               : mercurial ? Protection::UnreadMercurialWorkingCopy
                           : Protection::UnreadSubversionWorkingCopy;
    }
    const Protection tracked = git         ? Protection::TrackedByGit
                               : mercurial ? Protection::TrackedByMercurial
                                           : Protection::TrackedBySubversion;
    // substr throws when it starts past the end of the path.
    if (drivePath.size() < owner.driveSkip) {
        return Protection::None;
    }
    const std::string_view below = drivePath.substr(owner.driveSkip);
    // The .git file of a linked work tree or a submodule is git's own.
    if (git && owner.prefix.empty() && below == ".git") {
        return tracked;
    }
    // Prefix and rest run through one hash, as if joined, and "\" becomes "/" on the way: "p/" and
    // "a\b.c" hash like "p/a/b.c", with no string built.
    PathHash hash(owner.fold);
    hash.Add(owner.prefix);
    hash.Add(below);
    if (std::binary_search(owner.files.begin(), owner.files.end(), hash.value())) {
        return tracked;
    }
    // A sparse index can hold a whole folder as one entry, so its files have no hashes and the
    // path is compared as text. The closing "/" matters: "lib/" matches "lib/a.c" but not
    // "libx/a.c".
    if (!owner.folders.empty()) {
        std::string relative = owner.prefix;
        for (char c : below) {
            relative += c == '\\' ? '/' : c;
        }
        for (const std::string& folder : owner.folders) {
            if (owner.fold
                    ? relative.size() >= folder.size() &&
                          EqualsNoCase(std::string_view(relative).substr(0, folder.size()), folder)
                    : relative.starts_with(folder)) {
                return tracked;
            }
        }
    }
    return Protection::None;
}

// Answers for one file of the drive; paths of another drive or another form get None. The last
// folder and its owners are remembered in members without a lock, so calls on one object must not
// overlap.
Protection VersionControl::Keeps(std::string_view drivePath) {
    if (!driveRoot_ || drivePath.size() < 3 || platform::DriveLetterOf(drivePath[0]) != letter_ ||
        drivePath.substr(1, 2) != ":\\") {
        return Protection::None;
    }
    // The file list comes folder by folder: the owners of the folder of the
    // file asked about last are worked out no more.
    const std::size_t nameStart = drivePath.rfind('\\') + 1;
    const std::string_view folder = drivePath.substr(0, nameStart);
    if (folder != lastFolder_) {
        lastFolder_ = folder;
        OwnersOf(lastFolder_);
    }
    // Nearest owner first. One that does not track the file does not settle the matter: a work
    // tree farther out may still track it, so the search goes on until an owner keeps it or none
    // is left.
    for (int index : lastOwners_) {
        const Protection kept = KeptBy(*owners_[static_cast<std::size_t>(index)], drivePath);
        if (kept != Protection::None) {
            return kept;
        }
    }
    return Protection::None;
}

} // namespace kelvanor::desktop
