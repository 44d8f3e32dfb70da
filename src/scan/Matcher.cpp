// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/Matcher.h"

#include "core/Config.h"
#include "core/ExclusionTable.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "desktop/HomePlaces.h"
#include "desktop/VersionControl.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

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
    std::string folder;           // a folder pattern: the folder with its "\", folded
    std::string pattern;          // a pattern: what the whole name part must match
    std::string foldedEnd;        // a pattern "*<text>": the text, folded
    bool endOnly = false;         // the pattern is "*" and a text without wildcards
    bool wildcard = false;        // the value holds "*" or "?"
    std::uint8_t slot = 0;        // its slot in the filter table
};

bool Contains(std::string_view foldedText, std::string_view foldedFragment) {
    return foldedText.find(foldedFragment) != std::string_view::npos;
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
    Candidate(platform::EntryQuery& query, const desktop::HomePlaces& places)
        : query_(query), places_(places) {}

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

    // The place of the desktop's table of the keyword's kind that the file
    // lies in (Place::None: none); worked out once a line, and only when a
    // rule asks for it.
    desktop::Place PlaceOf(desktop::Keyword keyword) {
        std::optional<desktop::Place>& known =
            keyword == desktop::Keyword::Cache ? cachePlace_ : trashPlace_;
        if (!known) {
            known = places_.PlaceOf(keyword, path_, folded_);
        }
        return *known;
    }
    // Whether the file lies in a program's own folder, where only the places
    // are open to the filters.
    bool InProgramFolder() {
        if (!inProgramFolder_) {
            inProgramFolder_ = places_.InProgramFolder(path_);
        }
        return *inProgramFolder_;
    }
    // Whether the file lies in one of the user's own directories.
    bool InUserDirectory() {
        if (!inUserDirectory_) {
            inUserDirectory_ = places_.InUserDirectory(path_);
        }
        return *inUserDirectory_;
    }

    // Whether a fragment of the skip list is in the path, or the path lies
    // in a system tree, worked out once a line.
    bool OnSkipList(const FragmentSet& skipList) {
        if (!skipListKnown_) {
            onSkipList_ = skipList.FoundIn(folded()) || places_.InSystemTree(folded());
            skipListKnown_ = true;
        }
        return onSkipList_;
    }

private:
    platform::EntryQuery& query_;
    const desktop::HomePlaces& places_;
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
    std::optional<desktop::Place> cachePlace_;
    std::optional<desktop::Place> trashPlace_;
    std::optional<bool> inProgramFolder_;
    std::optional<bool> inUserDirectory_;
};

// --- The rules: which values each applies to, and when it selects a file. ---

bool IsEveryFile(std::string_view v) {
    return v == "*.*";
}
bool IsPlainFragment(std::string_view v) {
    if (v.find_first_of("*?") != std::string_view::npos) {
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
bool IsTildeExtension(std::string_view v) {
    return v == "*.~*";
}

// Rule 13 takes every value but the keywords and the patterns that rules 5,
// 11 and 12 read: "~*.*" means rule 11's alone (as a pattern it would select
// "~budget.ods"), and "@*.*" and "*.~*" would only select again what theirs
// do.
bool IsNotKeyword(std::string_view v) {
    return std::find(kKeywords.begin(), kKeywords.end(), v) == kKeywords.end() && !IsTilde(v) &&
           !IsAtSign(v) && !IsTildeExtension(v);
}

// What a rule found of a file: why it selects it (Reason::None: it does
// not), with the place for a keyword of places, and the protection that
// keeps it all the same where the rule itself knows one (an empty
// placeholder). A protected file is told only while the matching explains
// what it kept.
struct Hit {
    Reason reason = Reason::None;
    desktop::Place place = desktop::Place::None;
    desktop::Protection kept = desktop::Protection::None;
};
constexpr Hit Selected(Reason reason) {
    return Hit{reason, desktop::Place::None, desktop::Protection::None};
}

Hit SelectsAll(const FilterValue&, Candidate&, bool) {
    return Selected(Reason::EveryFile);
}
Hit PathHoldsFragment(const FilterValue& v, Candidate& c, bool) {
    return v.text.size() <= c.path().size() && Contains(c.folded(), v.folded) &&
                   !c.NameHoldsKeyword()
               ? Selected(Reason::PathHoldsValue)
               : Hit{};
}
Hit PathHoldsDirectory(const FilterValue& v, Candidate& c, bool) {
    return Contains(c.folded(), v.withoutLastThree) ? Selected(Reason::BelowFolder) : Hit{};
}
// Whether the file's whole name part matches the value's pattern.
bool NameMatches(const FilterValue& v, Candidate& c) {
    return v.endOnly ? c.foldedName().ends_with(v.foldedEnd)
                     : platform::WildcardMatch(v.pattern, c.name());
}

// A folder pattern names a folder: the file lies in it (or below), and its
// whole name part matches the pattern.
Hit LiesInFolderAndMatches(const FilterValue& v, Candidate& c, bool) {
    return Contains(c.folded(), v.folder) && NameMatches(v, c) ? Selected(Reason::FolderAndPattern)
                                                               : Hit{};
}
Hit NameBeginsWithAt(const FilterValue&, Candidate& c, bool) {
    return c.name().starts_with('@') ? Selected(Reason::NameBeginsWithAt) : Hit{};
}
Hit HasShrAttribute(const FilterValue&, Candidate& c, bool) {
    const int attributes = c.Entry() ? c.Entry()->attributes : 0;
    return (attributes >= 1 && attributes <= 7) || (attributes >= 33 && attributes <= 39)
               ? Selected(Reason::Attributes)
               : Hit{};
}
// An empty file whose name begins with "." (.keep, .gitkeep), or one in the
// user's own directories, is a placeholder the user or a tool made; an
// empty lock file is a lock at work.
Hit IsEmptyFile(const FilterValue&, Candidate& c, bool explaining) {
    desktop::Protection kept = desktop::Protection::None;
    if (c.name().starts_with('.') || c.InUserDirectory()) {
        kept = desktop::Protection::EmptyPlaceholder;
    } else if (Contains(c.foldedName(), "lock")) {
        kept = desktop::Protection::EmptyLockFile;
    }
    if (kept != desktop::Protection::None && !explaining) {
        return Hit{};
    }
    if (c.Entry() && c.Entry()->length != 0) {
        return Hit{};
    }
    return Hit{Reason::EmptyFile, desktop::Place::None, kept};
}
// Every file of a cache place but desktop.ini; a name holding "cache" is
// the cache's too.
Hit LiesInCache(const FilterValue&, Candidate& c, bool) {
    const desktop::Place place = c.PlaceOf(desktop::Keyword::Cache);
    if (place == desktop::Place::None ||
        (Contains(c.foldedName(), "desktop.ini") && !Contains(c.foldedName(), "cache"))) {
        return Hit{};
    }
    return Hit{Reason::InPlace, place, desktop::Protection::None};
}
Hit LiesInTrash(const FilterValue&, Candidate& c, bool) {
    const desktop::Place place = c.PlaceOf(desktop::Keyword::Recycled);
    return place == desktop::Place::None ? Hit{}
                                         : Hit{Reason::InPlace, place, desktop::Protection::None};
}
Hit WasCreatedToday(const FilterValue&, Candidate& c, bool) {
    const std::optional<platform::EntryInfo>& entry = c.Entry();
    return CreatedTodayOf(entry, c.Today()) == 1 ? Selected(Reason::CreatedToday) : Hit{};
}
// What "~" marks on this host: an editor's backup (a name ending in "~"),
// an office program's owner or temporary file ("~$name", "~name.tmp"). A
// "~" anywhere else is part of a name someone chose.
Hit IsTildeName(const FilterValue&, Candidate& c, bool) {
    const std::string_view name = c.foldedName();
    return name.ends_with('~') || name.starts_with("~$") ||
                   (name.starts_with('~') && name.ends_with(".tmp"))
               ? Selected(Reason::TildeName)
               : Hit{};
}
Hit HasTildeExtension(const FilterValue& v, Candidate& c, bool) {
    return NameMatches(v, c) ? Selected(Reason::TildeExtension) : Hit{};
}
// A wildcard pattern matches the whole name part (a folder pattern also
// names its folder); a plain value is a text the name holds.
Hit NameMatchesValue(const FilterValue& v, Candidate& c, bool explaining) {
    if (!v.wildcard) {
        return Contains(c.foldedName(), v.folded) ? Selected(Reason::NameHoldsValue) : Hit{};
    }
    if (!v.folder.empty()) {
        return LiesInFolderAndMatches(v, c, explaining);
    }
    return NameMatches(v, c) ? Selected(Reason::NameMatchesPattern) : Hit{};
}

struct Rule {
    bool (*appliesTo)(std::string_view value);
    Hit (*selects)(const FilterValue& value, Candidate& file, bool explaining);
    bool readsFile = false; // looks at the file itself, not only at its path
    bool names = false;     // names a place: open in the programs' own folders too
};

// In the order they are tried.
constexpr Rule kRules[] = {
    {IsEveryFile, SelectsAll},                      // 1 "*.*": every file
    {IsPlainFragment, PathHoldsFragment},           // 2 a fragment of the path
    {IsDirectoryWildcard, PathHoldsDirectory},      // 3 "dir\*.*": below dir
    {IsDirectoryExtension, LiesInFolderAndMatches}, // 4 "dir\*.ext"
    {IsAtSign, NameBeginsWithAt},                   // 5 "@*.*": a name beginning with "@"
    {IsShr, HasShrAttribute, true},                 // 6 "shr": read-only, hidden
    {IsEmpty, IsEmptyFile, true},                   // 7 "empty": length 0
    {IsCache, LiesInCache, false, true},            // 8 "cache": the caches
    {IsRecycled, LiesInTrash, false, true},         // 9 "recycled": the trashes
    {IsToday, WasCreatedToday, true},               // 10 "today": created today
    {IsTilde, IsTildeName},                         // 11 "~*.*": backups, office files
    {IsTildeExtension, HasTildeExtension},          // 12 "*.~*": an extension "~..."
    {IsNotKeyword, NameMatchesValue},               // 13 the value for the name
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
    value.wildcard = text.find_first_of("*?") != std::string_view::npos;
    if (IsDirectoryWildcard(text)) {
        value.withoutLastThree = value.folded.substr(0, value.folded.size() - 3);
    }
    // A pattern that names a folder: the folder with its "\", and the
    // pattern of the name after it.
    const std::size_t lastSlash = text.rfind('\\');
    if (value.wildcard && lastSlash != std::string_view::npos) {
        value.folder = FoldCase(text.substr(0, lastSlash + 1));
        value.pattern = text.substr(lastSlash + 1);
    } else {
        value.pattern = text;
    }
    // "*.tmp", the most common of patterns, is a name's end: compared as
    // such, without the general matching.
    const std::string_view end =
        value.pattern.empty() ? std::string_view() : std::string_view(value.pattern).substr(1);
    if (value.pattern.starts_with('*') && !end.empty() &&
        end.find_first_of("*?") == std::string_view::npos &&
        (static_cast<unsigned char>(end.front()) & 0xC0) != 0x80) {
        value.endOnly = true;
        value.foldedEnd = FoldCase(end);
    }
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
    std::vector<std::string> skipFragments; // folded, in the order of kSkipList
    std::unique_ptr<desktop::HomePlaces> places;
    std::vector<std::string_view> excluded; // the exclusion copy
    DateCriterion criterion;
    bool readsFiles = false; // a rule or the criterion may look at a file itself
    bool explaining = false; // the files the protections keep are told too
};

bool OnSkipList(const FragmentSet& skipList, Candidate& file) {
    return file.OnSkipList(skipList);
}

// The protection of the skip list that keeps a file on it.
desktop::Protection SkipListProtection(const MatchPlan& plan, Candidate& file) {
    for (std::size_t i = 0; i < plan.skipFragments.size(); ++i) {
        if (Contains(file.folded(), plan.skipFragments[i])) {
            return kSkipList[i].protection;
        }
    }
    return desktop::Protection::SystemTrees;
}

// The first rule, in the table's order, that holds for a value, tried with
// the values in slot order: its reason and the value's slot. In a program's
// own folder only the rules that name a place are tried. While explaining,
// a file that only a protection keeps from a rule is given with that
// protection, when no rule selects it.
Selection SelectedByFilter(const MatchPlan& plan, Candidate& file) {
    const bool programFolder = file.InProgramFolder();
    Selection kept;
    for (const RuleStep& step : plan.rules) {
        const bool closed = programFolder && !step.rule->names;
        if (closed && (!plan.explaining || kept.chosen())) {
            continue;
        }
        for (const FilterValue* value : step.values) {
            const Hit hit = step.rule->selects(*value, file, plan.explaining);
            if (hit.reason == Reason::None) {
                continue;
            }
            const desktop::Protection protection =
                closed ? desktop::Protection::ProgramFolders : hit.kept;
            if (protection == desktop::Protection::None) {
                return Selection{hit.reason, value->slot, hit.place, protection};
            }
            if (!kept.chosen()) {
                kept = Selection{hit.reason, value->slot, hit.place, protection};
            }
            break;
        }
    }
    return kept;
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
// holds at least one value), and why; while explaining, also the selection
// that a protection kept it from.
Selection Selects(const MatchPlan& plan, Candidate& file) {
    if (file.path().ends_with('\\')) {
        return {};
    }
    const bool skipped = OnSkipList(plan.skipList, file);
    if (skipped && !plan.explaining) {
        return {};
    }
    Selection selection = SelectedByFilter(plan, file);
    if (!selection.chosen()) {
        return {};
    }
    if (skipped) {
        selection.kept = SkipListProtection(plan, file);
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
    if (plan.explaining) {
        return plan.readsFiles && !file.path().ends_with('\\');
    }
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
        buffers.files.emplace_back(query, *plan.places);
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

MatchPlan PreparePlan(const platform::Host& host, const MatchSettings& settings) {
    MatchPlan plan;
    plan.table = LoadFilterTable(host);
    plan.rules = PlanRules(plan.table);
    for (const SkipFragment& fragment : kSkipList) {
        plan.skipFragments.push_back(FoldCase(fragment.fragment));
    }
    plan.skipList = FragmentSet(plan.skipFragments);
    plan.places = std::make_unique<desktop::HomePlaces>(host, settings.windowsDir,
                                                        settings.driveLetter, settings.fatVolume);
    plan.explaining = static_cast<bool>(settings.kept);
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

// Whether the names of a file system of this type are compared without
// regard to their case (FAT and exFAT, also through FUSE).
bool IgnoresCase(std::string_view type) {
    return type == "vfat" || type == "msdos" || type == "exfat" || type == "fuse.fusefat" ||
           type == "fuseblk" || type == "fuse.exfat";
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
        reasons->places = plan.places->named();
    }
    // The files version control owns are the user's work, whatever a
    // filter says.
    std::optional<desktop::VersionControl> versionControl;
    if (settings.driveLetter != 0) {
        // With helpers, the working copies' states are read in the
        // background, all at once.
        versionControl.emplace(
            host, settings.driveLetter, settings.markedFolders,
            IgnoresCase(platform::DriveFileSystemType(host, settings.driveLetter)),
            std::min(HelpersFor(ScanThreads(settings.threads)), 8));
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
    Candidate file(query, *plan.places);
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
            Selection selection = Confirm(plan, file, today, chunk, i);
            if (selection.selected() && versionControl) {
                selection.kept = versionControl->Keeps(chunk.Line(i));
            }
            if (selection.selected()) {
                foundList.WriteLine(chunk.Line(i));
                ++count;
                if (reasons != nullptr) {
                    reasons->lines.push_back(selection);
                }
            } else if (selection.chosen() && plan.explaining) {
                settings.kept(chunk.Line(i), selection);
            }
        }
        ahead.Pop();
    }
    closeFoundList();
    return count;
}

} // namespace kelvanor::scan
