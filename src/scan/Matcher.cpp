// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Matcher.h"

#include "core/Config.h"
#include "core/ExclusionTable.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/GitIndex.h"
#include "platform/TextFile.h"
#include "platform/Trash.h"

#include "scan/WorkAhead.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kelvanor::scan {

namespace {

// A filter value starts at character 12 of its line ("FILTERnn=A," before it).
constexpr std::size_t kValueStart = 11;

// The browser cache lies in this directory below the Windows directory.
constexpr std::string_view kCacheDirectory = "\\Temporary Internet Files\\";

// The recycle bin at a drive's root, after the drive letter.
constexpr std::string_view kRecycleBin = ":\\recycled\\";

// Keywords: a value holding one is never a plain fragment (rule 2), and a name
// part holding one is never selected by a plain fragment. A keyword selects
// by its meaning: the name part holding it selects nothing (on a Linux home
// such names are the user's: cache.py, "Cache Valley trip.odt").
constexpr std::array<std::string_view, 5> kKeywords = {"empty", "cache", "recycled", "today",
                                                       "shr"};

// One filter value, with the folded pieces that the rules compare, prepared
// once per matching.
struct FilterValue {
    std::string text;             // exactly as in the configuration file
    std::string folded;           // small letters, for *contains*
    std::string withoutLastThree; // rule 3: the directory part with its "\"
    std::string directoryPart;    // rule 4: the directory part without "\"
    std::string extension;        // rule 4: "." and the three characters
    std::string word;             // rule 13: the value less a leading "*"
    std::uint8_t slot = 0;        // its slot in the filter table
};

bool Contains(std::string_view foldedText, std::string_view foldedFragment) {
    return foldedText.find(foldedFragment) != std::string_view::npos;
}

// The folders of the profile caches of Chromium-based programs, directly in
// a folder that holds the program's Preferences or Local State.
constexpr std::array<std::string_view, 6> kProfileCaches = {
    "Cache", "Code Cache", "GPUCache", "ShaderCache", "GrShaderCache", "DawnCache"};

// The folders that the keywords "cache" and "recycled" name, the folders the
// filters leave to their programs and users, and the trees that the system
// owns, as drive paths ending in "\"; worked out once per matching.
struct KeywordFolders {
    // <windowsDir>\Temporary Internet Files\, folded: anywhere in a path.
    std::string cacheText;
    // Where the scanned drive holds them: a path beginning with one, byte
    // for byte, lies in it (the host tells its folders apart by case).
    std::vector<std::string> cachePlaces;     // $XDG_CACHE_HOME
    std::vector<std::string> flatpakApps;     // ~/.var/app: <id>\cache\ below it
    std::vector<std::string> snapFolders;     // ~/snap: <name>\<revision>\.cache\ below it
    std::vector<std::string> configPlaces;    // $XDG_CONFIG_HOME: the programs' profiles
    std::vector<std::string> homeTrash;       // $XDG_DATA_HOME/Trash
    std::vector<std::string> driveTrash;      // X:\.Trash-<uid>, X:\.Trash\<uid> at the root
    std::vector<std::string> programFolders;  // hidden folders of the homes, ~/snap
    std::vector<std::string> userDirectories; // Documents, Pictures, ...
    bool recycleBin = false;                  // X:\RECYCLED\ at the root: a FAT volume
    // Folded: a path beginning with one, or naming the tree itself, is the
    // system's.
    std::vector<std::string> systemTrees;

    // Whether the folder at a drive path is a profile of a Chromium-based
    // program; asked of the drive once per folder, from any thread.
    const platform::Host* host = nullptr;
    bool IsProfile(std::string_view folder) const {
        std::lock_guard<std::mutex> lock(profiles->mutex);
        const auto known = profiles->folders.find(std::string(folder));
        if (known != profiles->folders.end()) {
            return known->second;
        }
        const bool profile = host != nullptr && platform::FolderHoldsFile(
                                                    *host, folder, {"Preferences", "Local State"});
        profiles->folders.emplace(std::string(folder), profile);
        return profile;
    }
    struct Profiles {
        std::mutex mutex;
        std::unordered_map<std::string, bool> folders;
    };
    std::unique_ptr<Profiles> profiles = std::make_unique<Profiles>();
};

bool BeginsWithAny(std::string_view path, const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        if (path.starts_with(place)) {
            return true;
        }
    }
    return false;
}

bool InSystemTree(std::string_view folded, const std::vector<std::string>& trees) {
    for (const std::string& tree : trees) {
        if (folded.starts_with(tree) ||
            folded == std::string_view(tree).substr(0, tree.size() - 1)) {
            return true;
        }
    }
    return false;
}

// Where the rules get today's date from.
class TodaySource {
public:
    virtual ~TodaySource() = default;
    virtual platform::LocalDate Today() = 0;
};

// What was learnt of one line ahead of the writer, on a helper thread.
struct LineVerdict {
    Selection selection;
    bool guessed = true;        // every date the rules asked for was the guess
    std::uint8_t todayAsks = 0; // how often the rules asked for today's date
    bool queried = false;       // the file itself was read: `entry`
    std::optional<platform::EntryInfo> entry;
};

// One line of the file list as the rules see it. The file itself is read at
// most once per line, and only when a rule or the criterion asks for it.
class Candidate {
public:
    Candidate(platform::EntryQuery& query, const KeywordFolders& folders)
        : query_(query), folders_(folders) {}

    // The next line; `read` is its file's entry when it was read already.
    void Reset(std::string_view path, TodaySource& today,
               const std::optional<platform::EntryInfo>* read = nullptr) {
        path_ = path;
        today_ = &today;
        FoldCaseInto(path, folded_);
        const std::size_t slash = path.rfind('\\');
        nameStart_ = slash == std::string_view::npos ? path.size() : slash + 1;
        queried_ = read != nullptr;
        if (queried_) {
            entry_ = *read;
        }
        keywordKnown_ = false;
        skipListKnown_ = false;
        cachePlace_.reset();
        trashPlace_.reset();
        inProgramFolder_.reset();
        inUserDirectory_.reset();
    }

    // The same line decided again: with this date source, and with its
    // file's entry when it has been read since.
    void Again(TodaySource& today, const std::optional<platform::EntryInfo>* read) {
        today_ = &today;
        if (read != nullptr) {
            queried_ = true;
            entry_ = *read;
        }
    }

    std::string_view path() const { return path_; }
    std::string_view folded() const { return folded_; }
    // The file name part: what follows the last "\" (empty without one).
    std::string_view name() const { return path_.substr(nameStart_); }
    std::string_view foldedName() const { return std::string_view(folded_).substr(nameStart_); }

    const std::optional<platform::EntryInfo>& Entry() {
        if (!queried_) {
            entry_ = query_.Query(path_);
            queried_ = true;
        }
        return entry_;
    }
    bool queried() const { return queried_; }

    bool NameHoldsKeyword() {
        if (!keywordKnown_) {
            nameHoldsKeyword_ = false;
            for (std::string_view keyword : kKeywords) {
                nameHoldsKeyword_ = nameHoldsKeyword_ || Contains(foldedName(), keyword);
            }
            keywordKnown_ = true;
        }
        return nameHoldsKeyword_;
    }

    platform::LocalDate Today() const { return today_->Today(); }

    // The cache place the file lies in (Reason::None: none). Each place is
    // worked out once a line, and only when a rule asks for it.
    Reason CachePlace();
    // The trash or recycle bin the file lies in (Reason::None: none).
    Reason TrashPlace();
    // Whether the file lies in a program's own folder, where only the cache
    // and trash places are open to the filters.
    bool InProgramFolder() {
        if (!inProgramFolder_) {
            inProgramFolder_ = BeginsWithAny(path_, folders_.programFolders);
        }
        return *inProgramFolder_;
    }
    // Whether the file lies in one of the user's own directories.
    bool InUserDirectory() {
        if (!inUserDirectory_) {
            inUserDirectory_ = BeginsWithAny(path_, folders_.userDirectories);
        }
        return *inUserDirectory_;
    }

    // Whether a fragment of the skip list is in the path, or the path lies
    // in a system tree, worked out once a line.
    bool OnSkipList(const FragmentSet& skipList) {
        if (!skipListKnown_) {
            onSkipList_ =
                skipList.FoundIn(folded()) || InSystemTree(folded(), folders_.systemTrees);
            skipListKnown_ = true;
        }
        return onSkipList_;
    }

private:
    platform::EntryQuery& query_;
    const KeywordFolders& folders_;
    TodaySource* today_ = nullptr;
    std::string_view path_;
    std::string folded_;
    std::size_t nameStart_ = 0;
    bool queried_ = false;
    std::optional<platform::EntryInfo> entry_;
    bool keywordKnown_ = false;
    bool nameHoldsKeyword_ = false;
    bool skipListKnown_ = false;
    bool onSkipList_ = false;
    std::optional<Reason> cachePlace_;
    std::optional<Reason> trashPlace_;
    std::optional<bool> inProgramFolder_;
    std::optional<bool> inUserDirectory_;
};

// The component of `path` that follows `prefix` and ends at the next "\"
// (empty when there is none), and the rest after that "\".
bool NextComponent(std::string_view& rest, std::string_view& component) {
    const std::size_t separator = rest.find('\\');
    if (separator == std::string_view::npos || separator == 0) {
        return false;
    }
    component = rest.substr(0, separator);
    rest.remove_prefix(separator + 1);
    return true;
}

// Below ~/.var/app: <id>\cache\...
bool InFlatpakCache(std::string_view rest) {
    std::string_view id;
    return NextComponent(rest, id) && rest.starts_with("cache\\");
}

// Below ~/snap: <name>\<revision or common>\.cache\...
bool InSnapCache(std::string_view rest) {
    std::string_view name;
    std::string_view revision;
    return NextComponent(rest, name) && NextComponent(rest, revision) &&
           rest.starts_with(".cache\\");
}

// Below the configuration folder: <program>\...\<profile cache>\... where
// the folder that holds the profile cache is a profile.
bool InProfileCache(const KeywordFolders& folders, std::string_view path, std::size_t from) {
    std::string_view rest = path.substr(from);
    std::string_view component;
    bool first = true;
    while (NextComponent(rest, component)) {
        const std::size_t parentEnd = static_cast<std::size_t>(component.data() - path.data());
        if (!first &&
            std::find(kProfileCaches.begin(), kProfileCaches.end(), component) !=
                kProfileCaches.end() &&
            folders.IsProfile(path.substr(0, parentEnd))) {
            return true;
        }
        first = false;
    }
    return false;
}

Reason Candidate::CachePlace() {
    if (cachePlace_) {
        return *cachePlace_;
    }
    const KeywordFolders& folders = folders_;
    const std::string_view path = path_;
    cachePlace_ = Reason::None;
    if (Contains(folded_, folders.cacheText)) {
        cachePlace_ = Reason::BrowserCache;
    } else if (BeginsWithAny(path, folders.cachePlaces)) {
        cachePlace_ = Reason::UserCache;
    } else if (std::any_of(folders.flatpakApps.begin(), folders.flatpakApps.end(),
                           [&](const std::string& apps) {
                               return path.starts_with(apps) &&
                                      InFlatpakCache(path.substr(apps.size()));
                           })) {
        cachePlace_ = Reason::FlatpakCache;
    } else if (std::any_of(folders.snapFolders.begin(), folders.snapFolders.end(),
                           [&](const std::string& snaps) {
                               return path.starts_with(snaps) &&
                                      InSnapCache(path.substr(snaps.size()));
                           })) {
        cachePlace_ = Reason::SnapCache;
    } else if (std::any_of(folders.configPlaces.begin(), folders.configPlaces.end(),
                           [&](const std::string& config) {
                               return path.starts_with(config) &&
                                      InProfileCache(folders, path, config.size());
                           })) {
        cachePlace_ = Reason::ProfileCache;
    }
    return *cachePlace_;
}

Reason Candidate::TrashPlace() {
    if (trashPlace_) {
        return *trashPlace_;
    }
    const KeywordFolders& folders = folders_;
    trashPlace_ = Reason::None;
    if (folders.recycleBin && folded_.size() > 1 &&
        std::string_view(folded_).substr(1).starts_with(kRecycleBin)) {
        trashPlace_ = Reason::RecycleBin;
    } else if (BeginsWithAny(path_, folders.homeTrash)) {
        trashPlace_ = Reason::HomeTrash;
    } else if (BeginsWithAny(path_, folders.driveTrash)) {
        trashPlace_ = Reason::DriveTrash;
    }
    return *trashPlace_;
}

// --- The rules: which values each applies to, and when it selects a file. ---

bool IsEveryFile(std::string_view v) {
    return v == "*.*";
}
bool IsPlainFragment(std::string_view v) {
    if (ContainsNoCase(v, "*")) {
        return false;
    }
    for (std::string_view keyword : kKeywords) {
        if (ContainsNoCase(v, keyword)) {
            return false;
        }
    }
    return true;
}
bool IsDirectoryWildcard(std::string_view v) {
    return v.size() > 3 && Contains(v, "\\*.*");
}
bool IsDirectoryExtension(std::string_view v) {
    // Three characters follow the "\\*.".
    const std::size_t at = v.find("\\*.");
    return at != std::string_view::npos && CharacterCount(v.substr(at)) == 6;
}
bool IsAtSign(std::string_view v) {
    return v == "@*.*";
}
bool IsShr(std::string_view v) {
    return v == "shr";
}
bool IsEmpty(std::string_view v) {
    return v == "empty";
}
bool IsCache(std::string_view v) {
    return v == "cache";
}
bool IsRecycled(std::string_view v) {
    return v == "recycled";
}
bool IsToday(std::string_view v) {
    return v == "today";
}
bool IsTilde(std::string_view v) {
    return v == "~*.*";
}
bool IsLongExtension(std::string_view v) {
    return v == "*.~*";
}

bool IsNotKeyword(std::string_view v) {
    return std::find(kKeywords.begin(), kKeywords.end(), v) == kKeywords.end();
}

// Each rule tells why it selects the file, or Reason::None.
Reason SelectsAll(const FilterValue&, Candidate&) {
    return Reason::EveryFile;
}
Reason PathHoldsFragment(const FilterValue& v, Candidate& c) {
    return v.text.size() <= c.path().size() && Contains(c.folded(), v.folded) &&
                   !c.NameHoldsKeyword()
               ? Reason::PathHoldsValue
               : Reason::None;
}
Reason PathHoldsDirectory(const FilterValue& v, Candidate& c) {
    return Contains(c.folded(), v.withoutLastThree) ? Reason::BelowFolder : Reason::None;
}
Reason PathHoldsDirectoryAndExtension(const FilterValue& v, Candidate& c) {
    return Contains(c.folded(), v.directoryPart) && Contains(c.foldedName(), v.extension)
               ? Reason::FolderAndExtension
               : Reason::None;
}
Reason NameHoldsAtSign(const FilterValue&, Candidate& c) {
    return Contains(c.name(), "@") ? Reason::NameHoldsAtSign : Reason::None;
}
Reason HasShrAttribute(const FilterValue&, Candidate& c) {
    const int attributes = c.Entry() ? c.Entry()->attributes : 0;
    return (attributes >= 1 && attributes <= 7) || (attributes >= 33 && attributes <= 39)
               ? Reason::Attributes
               : Reason::None;
}
// An empty file whose name begins with "." (.keep, .gitkeep), or one in the
// user's own directories, is a placeholder the user or a tool made.
Reason IsEmptyFile(const FilterValue&, Candidate& c) {
    if (c.name().starts_with('.') || c.InUserDirectory()) {
        return Reason::None;
    }
    return !c.Entry() || c.Entry()->length == 0 ? Reason::EmptyFile : Reason::None;
}
// Every file of a cache place but desktop.ini; a name holding "cache" is
// the cache's too.
Reason LiesInCache(const FilterValue&, Candidate& c) {
    const Reason place = c.CachePlace();
    if (place == Reason::None ||
        (Contains(c.foldedName(), "desktop.ini") && !Contains(c.foldedName(), "cache"))) {
        return Reason::None;
    }
    return place;
}
Reason LiesInRecycleBin(const FilterValue&, Candidate& c) {
    return c.TrashPlace();
}
Reason WasCreatedToday(const FilterValue&, Candidate& c) {
    const std::optional<platform::EntryInfo>& entry = c.Entry();
    return CreatedTodayOf(entry, c.Today()) == 1 ? Reason::CreatedToday : Reason::None;
}
Reason NameHoldsTilde(const FilterValue&, Candidate& c) {
    return Contains(c.name(), "~") ? Reason::NameHoldsTilde : Reason::None;
}
Reason HasLongExtension(const FilterValue&, Candidate& c) {
    const std::string_view name = c.name();
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && CharacterCount(name.substr(dot + 1)) > 3
               ? Reason::LongExtension
               : Reason::None;
}
Reason NameHoldsWord(const FilterValue& v, Candidate& c) {
    return Contains(c.foldedName(), v.word) ? Reason::NameHoldsValue : Reason::None;
}

struct Rule {
    bool (*appliesTo)(std::string_view value);
    Reason (*selects)(const FilterValue& value, Candidate& file);
    bool readsFile = false; // looks at the file itself, not only at its path
    bool names = false;     // names a place: open in the programs' own folders too
};

// In the order they are tried.
constexpr Rule kRules[] = {
    {IsEveryFile, SelectsAll},                              // 1 "*.*": every file
    {IsPlainFragment, PathHoldsFragment},                   // 2 a fragment of the path
    {IsDirectoryWildcard, PathHoldsDirectory},              // 3 "dir\*.*": below dir
    {IsDirectoryExtension, PathHoldsDirectoryAndExtension}, // 4 "dir\*.ext"
    {IsAtSign, NameHoldsAtSign},                            // 5 "@*.*"
    {IsShr, HasShrAttribute, true},                         // 6 "shr": read-only, hidden
    {IsEmpty, IsEmptyFile, true},                           // 7 "empty": length 0
    {IsCache, LiesInCache, false, true},                    // 8 "cache": the caches
    {IsRecycled, LiesInRecycleBin, false, true},            // 9 "recycled": the trashes
    {IsToday, WasCreatedToday, true},                       // 10 "today": created today
    {IsTilde, NameHoldsTilde},                              // 11 "~*.*"
    {IsLongExtension, HasLongExtension},                    // 12 "*.~*"
    {IsNotKeyword, NameHoldsWord},                          // 13 the value in the name
};

// The values one rule applies to, in slot order.
struct RuleStep {
    const Rule* rule;
    std::vector<const FilterValue*> values;
};

FilterValue PrepareValue(std::string_view text) {
    FilterValue value;
    value.text = text;
    value.folded = FoldCase(text);
    if (IsDirectoryWildcard(text)) {
        value.withoutLastThree = value.folded.substr(0, value.folded.size() - 3);
    }
    if (IsDirectoryExtension(text)) {
        const std::size_t at = text.find("\\*.");
        value.directoryPart = value.folded.substr(0, at);
        value.extension = LastCharacters(value.folded, 4);
    }
    value.word = text.starts_with("*.") ? value.folded.substr(1) : value.folded;
    return value;
}

// The filter table: the values of the activated filter lines, in file order.
// A line of 12 characters or less holds no value of two characters and
// loads nothing.
std::vector<FilterValue> LoadFilterTable(const platform::Host& host) {
    std::vector<FilterValue> table;
    for (const std::string& line :
         ReadFilterLines(host, layout::kIniPath, FilterStatus::Activated)) {
        if (table.size() == static_cast<std::size_t>(kFilterTableSlots)) {
            break;
        }
        if (line.size() > kValueStart + 1) {
            table.push_back(PrepareValue(std::string_view(line).substr(kValueStart)));
            table.back().slot = static_cast<std::uint8_t>(table.size() - 1);
        }
    }
    return table;
}

std::vector<RuleStep> PlanRules(const std::vector<FilterValue>& table) {
    std::vector<RuleStep> plan;
    for (const Rule& rule : kRules) {
        RuleStep step{&rule, {}};
        for (const FilterValue& value : table) {
            if (rule.appliesTo(value.text)) {
                step.values.push_back(&value);
            }
        }
        if (!step.values.empty()) {
            plan.push_back(std::move(step));
        }
    }
    return plan;
}

// Everything the matching decides a line by, prepared once per matching.
struct MatchPlan {
    std::vector<FilterValue> table;
    std::vector<RuleStep> rules;
    FragmentSet skipList;
    KeywordFolders folders;
    std::vector<std::string_view> excluded; // the exclusion copy
    DateCriterion criterion;
    bool readsFiles = false; // a rule or the criterion may look at a file itself
};

bool OnSkipList(const FragmentSet& skipList, Candidate& file) {
    return file.OnSkipList(skipList);
}

// The first rule, in the table's order, that holds for a value, tried with
// the values in slot order: its reason and the value's slot. In a program's
// own folder only the rules that name a place are tried.
Selection SelectedByFilter(const std::vector<RuleStep>& plan, Candidate& file) {
    const bool programFolder = file.InProgramFolder();
    for (const RuleStep& step : plan) {
        if (programFolder && !step.rule->names) {
            continue;
        }
        for (const FilterValue* value : step.values) {
            if (const Reason reason = step.rule->selects(*value, file); reason != Reason::None) {
                return Selection{reason, value->slot};
            }
        }
    }
    return {};
}

bool Excluded(const std::vector<std::string_view>& extensions, const Candidate& file) {
    const std::string_view folded = file.folded();
    if (folded.size() <= 4) {
        return false;
    }
    const std::string_view lastFour = folded.substr(folded.size() - 4);
    for (std::string_view extension : extensions) {
        if (lastFour == extension) {
            return true;
        }
    }
    return false;
}

// Whether one line of the file list goes to the found list (the filter table
// holds at least one value), and why.
Selection Selects(const MatchPlan& plan, Candidate& file) {
    if (OnSkipList(plan.skipList, file) || file.path().ends_with('\\')) {
        return {};
    }
    const Selection selection = SelectedByFilter(plan.rules, file);
    if (!selection.selected()) {
        return {};
    }
    if (plan.criterion.enabled) {
        if (Excluded(plan.excluded, file)) {
            return {};
        }
        const std::optional<platform::EntryInfo>& entry = file.Entry();
        if (!TestDateCriterionOf(entry, plan.criterion.dateKind, plan.criterion.days,
                                 plan.criterion.comparison, file.Today())) {
            return {};
        }
    }
    return selection;
}

// Today's date from the clock, on the writer's thread, in file-list order.
// Dates read for a line are kept so that the line can be decided again with
// the same dates.
class ClockToday : public TodaySource {
public:
    explicit ClockToday(const Clock& clock) : clock_(clock) {}

    platform::LocalDate Today() override {
        if (next_ < read_.size()) {
            return read_[next_++];
        }
        last_ = clock_();
        read_.push_back(*last_);
        ++next_;
        return *last_;
    }
    // A new line: the dates read so far are forgotten.
    void NextLine() {
        read_.clear();
        next_ = 0;
    }
    // The same line again: the dates read for it are given once more.
    void Replay() { next_ = 0; }
    // The last date the clock gave, if it was ever asked.
    const std::optional<platform::LocalDate>& last() const { return last_; }

private:
    const Clock& clock_;
    std::optional<platform::LocalDate> last_;
    std::vector<platform::LocalDate> read_;
    std::size_t next_ = 0;
};

// On a helper: the date the clock gave last, or nothing when it was never
// asked; counts how often it is asked.
class GuessedToday : public TodaySource {
public:
    explicit GuessedToday(const std::optional<platform::LocalDate>& guess) : guess_(guess) {}
    platform::LocalDate Today() override {
        if (asks_ < 255) {
            ++asks_;
        }
        if (!guess_) {
            guessed_ = false;
            return {};
        }
        return *guess_;
    }
    std::uint8_t asks() const { return asks_; }
    bool guessed() const { return guessed_; }

private:
    const std::optional<platform::LocalDate>& guess_;
    std::uint8_t asks_ = 0;
    bool guessed_ = true;
};

// Lines of the file list handed to the helpers in chunks.
constexpr std::size_t kChunkLines = 256;
constexpr std::size_t kChunkBytes = 64 * 1024;

// What a helper reuses from one chunk to the next.
struct AheadBuffers {
    std::vector<Candidate> files; // one a line
    std::vector<std::string_view> paths;
    std::vector<std::size_t> lines;
    std::vector<std::optional<platform::EntryInfo>> entries;
};

struct LineChunk {
    std::string bytes;                        // the lines back to back
    std::vector<std::uint32_t> ends;          // end of each line in `bytes`
    std::optional<platform::LocalDate> guess; // today, as the clock gave it last
    std::vector<LineVerdict> verdicts;        // one a line, when a helper decided them
    // One a line while the listing's entries last: the entry of its file.
    std::vector<std::optional<platform::EntryInfo>> listed;

    std::string_view Line(std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(start, ends[i] - start);
    }
};

// Whether deciding the line may look at its file: it is not passed over
// before any rule is tried, and a rule or the criterion reads files (in a
// program's own folder only the criterion does).
bool MayReadFile(const MatchPlan& plan, Candidate& file) {
    return plan.readsFiles && !OnSkipList(plan.skipList, file) && !file.path().ends_with('\\') &&
           (plan.criterion.enabled || !file.InProgramFolder());
}

// On a helper: each line of a chunk decided with the guessed date. The
// entries of the lines that may look at their files are read first, all
// together (a few of them, those a name rule selects, are not needed).
void DecideAhead(const MatchPlan& plan, platform::EntryQuery& query, LineChunk& chunk,
                 AheadBuffers& buffers) {
    const std::size_t lines = chunk.ends.size();
    chunk.verdicts.resize(lines);
    while (buffers.files.size() < lines) {
        buffers.files.emplace_back(query, plan.folders);
    }
    buffers.paths.clear();
    buffers.lines.clear();
    GuessedToday unused(chunk.guess);
    for (std::size_t i = 0; i < lines; ++i) {
        Candidate& file = buffers.files[i];
        file.Reset(chunk.Line(i), unused, i < chunk.listed.size() ? &chunk.listed[i] : nullptr);
        if (!file.queried() && MayReadFile(plan, file)) {
            buffers.paths.push_back(chunk.Line(i));
            buffers.lines.push_back(i);
        }
    }
    buffers.entries.assign(buffers.paths.size(), std::nullopt);
    query.QueryMany(buffers.paths, buffers.entries);
    std::size_t next = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        Candidate& file = buffers.files[i];
        GuessedToday today(chunk.guess);
        const bool read = next < buffers.lines.size() && buffers.lines[next] == i;
        file.Again(today, read ? &buffers.entries[next] : nullptr);
        next += read ? 1 : 0;
        LineVerdict& verdict = chunk.verdicts[i];
        verdict.selection = Selects(plan, file);
        verdict.todayAsks = today.asks();
        verdict.guessed = today.guessed();
        if (verdict.todayAsks > 0) {
            // Kept for the writer, which decides the line again if the clock
            // gives another date.
            verdict.queried = file.queried();
            if (verdict.queried) {
                verdict.entry = file.Entry();
            }
        }
    }
}

// On the writer: the verdict of a helper stands when the clock, asked as
// often as the rules asked, gives the date the helper guessed; otherwise the
// line is decided again with the dates the clock gave.
Selection Confirm(const MatchPlan& plan, Candidate& file, ClockToday& today, const LineChunk& chunk,
                  std::size_t i) {
    const LineVerdict& verdict = chunk.verdicts[i];
    if (verdict.todayAsks == 0) {
        return verdict.selection;
    }
    bool guessHeld = verdict.guessed;
    for (int ask = 0; guessHeld && ask < verdict.todayAsks; ++ask) {
        guessHeld = today.Today() == *chunk.guess;
    }
    if (guessHeld) {
        return verdict.selection;
    }
    today.Replay();
    file.Reset(chunk.Line(i), today, verdict.queried ? &verdict.entry : nullptr);
    return Selects(plan, file);
}

void Append(std::vector<std::string>& to, std::vector<std::string> places) {
    for (std::string& place : places) {
        if (std::find(to.begin(), to.end(), place) == to.end()) {
            to.push_back(std::move(place));
        }
    }
}

bool IsFatFileSystem(std::string_view type) {
    return type == "vfat" || type == "msdos";
}

// The folders of the keywords, of the programs and users, and of the system
// where the scanned drive holds them: the caches (the user's cache folder,
// the Flatpak and snap caches, the profile caches below the configuration
// folder), the trashes (the home trash, its files and its info alike, and
// the trashes at the drive's root of the user running the scan, and the
// recycle bin of a FAT volume), the homes' programs' folders and the user's
// directories, and the system's trees. A cache or a trash that is, holds or
// lies above the home, links resolved, is none.
KeywordFolders KeywordFoldersOf(const platform::Host& host, const MatchSettings& settings) {
    KeywordFolders folders;
    folders.host = &host;
    folders.cacheText = FoldCase(settings.windowsDir + std::string(kCacheDirectory));
    const char letter = settings.driveLetter;
    folders.recycleBin = settings.fatVolume.value_or(
        letter != 0 && IsFatFileSystem(platform::DriveFileSystemType(host, letter)));
    if (letter == 0) {
        return folders;
    }
    const platform::UserPlaces& places = host.userPlaces();
    if (!places.cacheHome.empty() && platform::IsUsablePlace(places, places.cacheHome)) {
        folders.cachePlaces = platform::DrivePlacesOf(host, letter, places.cacheHome);
    }
    platform::TrashPlaces trash = platform::TrashPlacesOf(host, letter);
    folders.homeTrash = std::move(trash.home);
    folders.driveTrash = std::move(trash.drive);
    if (!places.home.empty() && places.home != "/") {
        folders.flatpakApps = platform::DriveFoldersOf(host, letter, places.home + "/.var/app");
        folders.snapFolders = platform::DriveFoldersOf(host, letter, places.home + "/snap");
    }
    if (!places.configHome.empty() && platform::IsUsablePlace(places, places.configHome)) {
        folders.configPlaces = platform::DriveFoldersOf(host, letter, places.configHome);
    }
    for (const std::string& folder : platform::ProgramFolders(places)) {
        Append(folders.programFolders, platform::DrivePlacesOf(host, letter, folder));
    }
    for (const std::string& directory : platform::UserDirectories(places)) {
        Append(folders.userDirectories, platform::DrivePlacesOf(host, letter, directory));
    }
    for (const std::string& place : platform::SystemTreePlacesOf(host, letter)) {
        folders.systemTrees.push_back(FoldCase(place));
    }
    return folders;
}

// A host folder as the user knows it: "~/.cache" below the home.
std::string AsUserSees(const platform::UserPlaces& places, std::string_view folder) {
    const std::string_view home = places.home;
    if (!home.empty() && home != "/" && folder.starts_with(home) &&
        (folder.size() == home.size() || folder[home.size()] == '/')) {
        return "~" + std::string(folder.substr(home.size()));
    }
    return std::string(folder);
}

// The places that the reasons' sentences name, as this matching found them.
std::array<std::string, kReasonCount> PlacesNamed(const platform::Host& host,
                                                  const MatchSettings& settings,
                                                  const KeywordFolders& folders) {
    const platform::UserPlaces& places = host.userPlaces();
    std::array<std::string, kReasonCount> named;
    auto set = [&named](Reason reason, std::string text) {
        named[static_cast<std::size_t>(reason)] = std::move(text);
    };
    const std::string root =
        std::string(1, platform::DriveLetterOf(settings.driveLetter ? settings.driveLetter : 'X')) +
        ":\\";
    set(Reason::BrowserCache, settings.windowsDir + "\\Temporary Internet Files");
    set(Reason::UserCache, AsUserSees(places, places.cacheHome));
    set(Reason::FlatpakCache, AsUserSees(places, places.home + "/.var/app") + "/\u2026/cache");
    set(Reason::SnapCache, AsUserSees(places, places.home + "/snap") + "/\u2026/.cache");
    set(Reason::ProfileCache, "in " + AsUserSees(places, places.configHome));
    set(Reason::RecycleBin, root + "RECYCLED");
    set(Reason::HomeTrash, AsUserSees(places, places.dataHome + "/Trash"));
    std::string driveTrash;
    for (const std::string& trash : folders.driveTrash) {
        driveTrash += (driveTrash.empty() ? "" : " or ") + trash.substr(0, trash.size() - 1);
    }
    set(Reason::DriveTrash, driveTrash);
    return named;
}

MatchPlan PreparePlan(const platform::Host& host, const MatchSettings& settings) {
    MatchPlan plan;
    plan.table = LoadFilterTable(host);
    plan.rules = PlanRules(plan.table);
    std::vector<std::string> skipList;
    for (std::string_view fragment : kSkipList) {
        skipList.push_back(FoldCase(fragment));
    }
    plan.skipList = FragmentSet(std::move(skipList));
    plan.folders = KeywordFoldersOf(host, settings);
    for (std::size_t index = 1; index < kExclusionTable.size(); ++index) {
        if (settings.excludeFlags[index]) {
            plan.excluded.push_back(kExclusionTable[index]);
        }
    }
    plan.criterion = settings.dateCriterion;
    plan.readsFiles = plan.criterion.enabled;
    for (const RuleStep& step : plan.rules) {
        plan.readsFiles = plan.readsFiles || step.rule->readsFile;
    }
    return plan;
}

} // namespace

int MatchFiles(const platform::Host& host, std::string_view fileListPath,
               const MatchSettings& settings, ScanProgress& progress, const Clock& clock,
               int* writeError, FoundReasons* reasons) {
    if (writeError != nullptr) {
        *writeError = 0;
    }
    if (reasons != nullptr) {
        *reasons = FoundReasons();
    }
    if (ProbeFile(host, layout::kIniPath) != 0) {
        return 0;
    }
    const MatchPlan plan = PreparePlan(host, settings);
    if (reasons != nullptr) {
        for (const FilterValue& value : plan.table) {
            reasons->values.push_back(value.text);
        }
        reasons->places = PlacesNamed(host, settings, plan.folders);
    }
    // The files git tracks are the user's work, whatever a filter says.
    std::optional<platform::TrackedFiles> tracked;
    if (settings.driveLetter != 0) {
        tracked.emplace(host, settings.driveLetter);
    }

    platform::LineWriter foundList(host, layout::kFoundList);
    auto closeFoundList = [&] {
        const int error = foundList.Close();
        if (writeError != nullptr) {
            *writeError = error;
        }
    };
    platform::LineReader fileList(host, fileListPath);
    platform::EntryQuery query(host);
    Candidate file(query, plan.folders);
    std::string_view line;
    if (plan.table.empty()) {
        // No activated filter: the matching ends at the first line outside
        // the skip list, and nothing is ever selected.
        ClockToday today(clock);
        while (fileList.Next(line)) {
            CycleStep(progress, settings.fileCount);
            file.Reset(line, today);
            if (!OnSkipList(plan.skipList, file)) {
                break;
            }
        }
        closeFoundList();
        return 0;
    }

    // Helpers decide chunks of lines ahead, each with its own queries; the
    // writer takes the chunks in file-list order.
    const int helpers = HelpersFor(ScanThreads(settings.threads));
    std::vector<std::unique_ptr<platform::EntryQuery>> queries;
    std::vector<AheadBuffers> buffers(static_cast<std::size_t>(helpers));
    for (int helper = 0; helper < helpers; ++helper) {
        queries.push_back(std::make_unique<platform::EntryQuery>(host));
    }
    const std::size_t window = 4 * static_cast<std::size_t>(helpers) + 4;
    WorkAhead<LineChunk> ahead(helpers, window, [&](LineChunk& chunk, int helper) {
        const auto index = static_cast<std::size_t>(helper);
        DecideAhead(plan, *queries[index], chunk, buffers[index]);
    });

    platform::EntrySpool* listed = settings.listedEntries;
    AheadBuffers writerBuffers;
    ClockToday today(clock);
    int count = 0;
    bool moreLines = true;
    for (;;) {
        while (moreLines && ahead.pending() < window) {
            LineChunk chunk;
            chunk.guess = today.last();
            while (chunk.ends.size() < kChunkLines && chunk.bytes.size() < kChunkBytes &&
                   (moreLines = fileList.Next(line))) {
                chunk.bytes.append(line);
                chunk.ends.push_back(static_cast<std::uint32_t>(chunk.bytes.size()));
                if (listed != nullptr && chunk.listed.size() + 1 == chunk.ends.size() &&
                    !listed->Next(line, chunk.listed.emplace_back())) {
                    chunk.listed.pop_back();
                }
            }
            if (!chunk.ends.empty()) {
                // Its memory is taken here, where it is given back: helpers
                // that took it would each keep as much as they ever held.
                chunk.verdicts.resize(chunk.ends.size());
                ahead.Push(std::move(chunk));
            }
        }
        if (ahead.pending() == 0) {
            break;
        }
        bool decided = false;
        LineChunk& chunk = ahead.Next(decided);
        if (!decided) {
            // No helper got to it: decided here the way a helper does, with
            // the date the clock gave last.
            chunk.guess = today.last();
            DecideAhead(plan, query, chunk, writerBuffers);
        }
        for (std::size_t i = 0; i < chunk.ends.size(); ++i) {
            CycleStep(progress, settings.fileCount);
            today.NextLine();
            const Selection selection = Confirm(plan, file, today, chunk, i);
            if (selection.selected() && !(tracked && tracked->Tracks(chunk.Line(i)))) {
                foundList.WriteLine(chunk.Line(i));
                ++count;
                if (reasons != nullptr) {
                    reasons->lines.push_back(selection);
                }
            }
        }
        ahead.Pop();
    }
    closeFoundList();
    return count;
}

} // namespace kelvanor::scan
