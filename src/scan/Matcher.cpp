#include "scan/Matcher.h"

#include "core/Config.h"
#include "core/InstallLayout.h"
#include "core/Probes.h"
#include "core/Text.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <optional>
#include <vector>

namespace kelvanor::scan {

namespace {

// A filter value starts at character 12 of its line ("FILTERnn=A," before it).
constexpr std::size_t kValueStart = 11;

// The browser cache lies in this directory below the Windows directory.
constexpr std::string_view kCacheDirectory = "\\Temporary Internet Files";

// Keywords: a value holding one is never a plain fragment (rule 2), and a name
// part holding one is never selected by a plain fragment.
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
};

bool Contains(std::string_view foldedText, std::string_view foldedFragment) {
    return foldedText.find(foldedFragment) != std::string_view::npos;
}

// One line of the file list as the rules see it. The file itself is read at
// most once per line, and only when a rule or the criterion asks for it.
class Candidate {
public:
    Candidate(platform::EntryQuery& query, const Clock& clock, std::string_view cacheText)
        : query_(query), clock_(clock), cacheText_(cacheText) {}

    void Reset(std::string_view path) {
        path_ = path;
        FoldCaseInto(path, folded_);
        const std::size_t slash = path.rfind('\\');
        nameStart_ = slash == std::string_view::npos ? path.size() : slash + 1;
        queried_ = false;
        keywordKnown_ = false;
    }

    std::string_view path() const { return path_; }
    std::string_view folded() const { return folded_; }
    // The file name part: what follows the last "\" (empty without one).
    std::string_view name() const { return path_.substr(nameStart_); }
    std::string_view foldedName() const { return std::string_view(folded_).substr(nameStart_); }
    std::string_view cacheText() const { return cacheText_; }

    const std::optional<platform::EntryInfo>& Entry() {
        if (!queried_) {
            entry_ = query_.Query(path_);
            queried_ = true;
        }
        return entry_;
    }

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

    platform::LocalDate Today() const { return clock_(); }

private:
    platform::EntryQuery& query_;
    const Clock& clock_;
    std::string_view cacheText_;
    std::string_view path_;
    std::string folded_;
    std::size_t nameStart_ = 0;
    bool queried_ = false;
    std::optional<platform::EntryInfo> entry_;
    bool keywordKnown_ = false;
    bool nameHoldsKeyword_ = false;
};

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
bool IsAnyValue(std::string_view) {
    return true;
}

bool SelectsAll(const FilterValue&, Candidate&) {
    return true;
}
bool PathHoldsFragment(const FilterValue& v, Candidate& c) {
    return v.text.size() <= c.path().size() && Contains(c.folded(), v.folded) &&
           !c.NameHoldsKeyword();
}
bool PathHoldsDirectory(const FilterValue& v, Candidate& c) {
    return Contains(c.folded(), v.withoutLastThree);
}
bool PathHoldsDirectoryAndExtension(const FilterValue& v, Candidate& c) {
    return Contains(c.folded(), v.directoryPart) && Contains(c.foldedName(), v.extension);
}
bool NameHoldsAtSign(const FilterValue&, Candidate& c) {
    return Contains(c.name(), "@");
}
bool HasShrAttribute(const FilterValue&, Candidate& c) {
    const int attributes = c.Entry() ? c.Entry()->attributes : 0;
    return (attributes >= 1 && attributes <= 7) || (attributes >= 33 && attributes <= 39);
}
bool IsEmptyFile(const FilterValue&, Candidate& c) {
    return !c.Entry() || c.Entry()->length == 0;
}
bool LiesInCache(const FilterValue&, Candidate& c) {
    return Contains(c.folded(), c.cacheText()) && !Contains(c.foldedName(), "cache") &&
           !Contains(c.foldedName(), "desktop.ini");
}
bool LiesInRecycleBin(const FilterValue&, Candidate& c) {
    return Contains(c.folded(), ":\\recycled");
}
bool WasCreatedToday(const FilterValue&, Candidate& c) {
    return CreatedTodayOf(c.Entry(), c.Today()) == 1;
}
bool NameHoldsTilde(const FilterValue&, Candidate& c) {
    return Contains(c.name(), "~");
}
bool HasLongExtension(const FilterValue&, Candidate& c) {
    const std::string_view name = c.name();
    const std::size_t dot = name.find('.');
    return dot != std::string_view::npos && CharacterCount(name.substr(dot + 1)) > 3;
}
bool NameHoldsWord(const FilterValue& v, Candidate& c) {
    return Contains(c.foldedName(), v.word);
}

struct Rule {
    bool (*appliesTo)(std::string_view value);
    bool (*selects)(const FilterValue& value, Candidate& file);
    bool readsFile = false; // looks at the file itself, not only at its path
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
    {IsCache, LiesInCache},                                 // 8 "cache": browser cache
    {IsRecycled, LiesInRecycleBin},                         // 9 "recycled"
    {IsToday, WasCreatedToday, true},                       // 10 "today": created today
    {IsTilde, NameHoldsTilde},                              // 11 "~*.*"
    {IsLongExtension, HasLongExtension},                    // 12 "*.~*"
    {IsAnyValue, NameHoldsWord},                            // 13 the value in the name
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

bool OnSkipList(const std::vector<std::string>& skipList, const Candidate& file) {
    for (const std::string& fragment : skipList) {
        if (Contains(file.folded(), fragment)) {
            return true;
        }
    }
    return false;
}

// A file is selected when any rule holds for any value, so the order in which
// they are tried changes only the work: the rules that read the file itself
// come after the text rules, and a file that a text rule selects is never
// read. Each group keeps the table's order.
bool SelectedByFilter(const std::vector<RuleStep>& plan, Candidate& file) {
    for (bool readsFile : {false, true}) {
        for (const RuleStep& step : plan) {
            if (step.rule->readsFile != readsFile) {
                continue;
            }
            for (const FilterValue* value : step.values) {
                if (step.rule->selects(*value, file)) {
                    return true;
                }
            }
        }
    }
    return false;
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

} // namespace

int MatchFiles(const platform::Host& host, std::string_view fileListPath,
               const MatchSettings& settings, ScanProgress& progress, const Clock& clock) {
    if (ProbeFile(host, layout::kIniPath) != 0) {
        return 0;
    }
    const std::vector<FilterValue> table = LoadFilterTable(host);
    const std::vector<RuleStep> plan = PlanRules(table);

    std::vector<std::string> skipList;
    for (std::string_view fragment : kSkipList) {
        skipList.push_back(FoldCase(fragment));
    }
    const std::string cacheText = FoldCase(settings.windowsDir + std::string(kCacheDirectory));
    std::vector<std::string_view> excluded; // the exclusion copy
    for (std::size_t index = 1; index < kExclusionTable.size(); ++index) {
        if (settings.excludeFlags[index] == 1) {
            excluded.push_back(kExclusionTable[index]);
        }
    }
    const DateCriterion criterion = settings.dateCriterion;

    platform::LineWriter foundList(host, layout::kFoundList);
    platform::LineReader fileList(host, fileListPath);
    platform::EntryQuery query(host);
    Candidate file(query, clock, cacheText);
    int count = 0;
    std::string_view line;
    while (fileList.Next(line)) {
        CycleStep(progress, settings.fileCount);
        file.Reset(line);
        if (OnSkipList(skipList, file)) {
            continue;
        }
        if (table.empty()) {
            break; // no activated filter: nothing is ever selected
        }
        if (line.ends_with('\\') || !SelectedByFilter(plan, file)) {
            continue;
        }
        if (criterion.enabled) {
            if (Excluded(excluded, file)) {
                continue;
            }
            if (TestDateCriterionOf(file.Entry(), criterion.dateKind, criterion.days,
                                    criterion.comparison, file.Today()) != 1) {
                continue;
            }
        }
        foundList.WriteLine(line);
        ++count;
    }
    foundList.Close();
    return count;
}

} // namespace kelvanor::scan
