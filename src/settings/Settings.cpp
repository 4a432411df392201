#include "settings/Settings.h"

#include "base/AsciiCase.h"
#include "base/AtomicFile.h"
#include "base/ExecutablePath.h"
#include "base/Folder.h"
#include "base/PathParts.h"
#include "settings/Columns.h"
#include "settings/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

TOptionsRec OptionsRec;

namespace {

const char* const Section = "Settings";
const std::string DNKeyPrefix = "SearchDN";

std::string& PathOverride() {
    static std::string path;
    return path;
}

// What the last load found: the file it read (or would have read) for which
// exact name, and why it could not read it.
struct LoadedFile {
    std::string ExactPath;
    std::string Path;
    std::string ReadError;
    std::vector<std::string> Notes; // values brought into range
};

LoadedFile& LastLoad() {
    static LoadedFile loaded;
    return loaded;
}

// The integer keys in the order a save writes them: SearchType, the search
// fields and the columns (from their one catalogue), then these; DNCount and
// DomainName have their own places among them (see SaveSettings).
// Min and Max are what the configuration dialog allows; 0 to 1 is a flag.
struct IntKey {
    const char* Key;
    int32_t TOptionsRec::*Flag;
    int32_t Default;
    int32_t Min = 0;
    int32_t Max = 1;
};

const IntKey SizesBeforeDNCount[] = {
    {"FormWidth", &TOptionsRec::FormWidth, 500, 200, 700},
    {"FormHeight", &TOptionsRec::FormHeight, 400, 100, 500},
    {"MaxResults", &TOptionsRec::MaxResults, 100, 10, 500},
};

const IntKey FlagsBeforeDomainName[] = {
    {"CurrentDomain", &TOptionsRec::CurrentDomain, 1},
    {"SearchReferrals", &TOptionsRec::SearchReferrals, 0},
    {"SearchChildren", &TOptionsRec::SearchChildren, 1},
};

const IntKey FlagsAfterDomainName[] = {
    {"HookHotkey", &TOptionsRec::HookHotkey, 1},
    {"HideConfig", &TOptionsRec::HideConfig, 0},
    // Older files may spell it "SearchTimeOut": the same key, as names ignore case.
    {"SearchTimeout", &TOptionsRec::SearchTimeout, 10, 1, 120},
    {"CheckForUpdates", &TOptionsRec::CheckForUpdates, 1},
    {"LocalIndex", &TOptionsRec::LocalIndex, 1},
    {"HideDisabled", &TOptionsRec::HideDisabled, 0},
    {"IndexRefresh", &TOptionsRec::IndexRefresh, 5, 1, 1440},
};

// 0 exact, 1 starts with, 2 contains: the dialog's three choices.
constexpr int32_t SearchTypeDefault = 1;
constexpr int32_t SearchTypeMax = 2;

// The numbers of the "SearchDN<n>" keys present below `count`, ascending.
// Reading only these keeps a huge hand-edited DNCount from stalling start-up.
std::set<int32_t> PresentContainerNumbers(const TProfile& profile, int32_t count) {
    std::set<int32_t> numbers;
    for (const std::string& key : profile.Keys(Section)) {
        if (key.size() <= DNKeyPrefix.size() || key.size() > DNKeyPrefix.size() + 10)
            continue;
        if (!findaro::StartsWithAsciiNoCase(key, DNKeyPrefix))
            continue;
        std::string digits = key.substr(DNKeyPrefix.size());
        // Only the spelling a save produces: decimal without leading zeros.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            (digits.size() > 1 && digits[0] == '0'))
            continue;
        long long n = std::stoll(digits);
        if (n < count)
            numbers.insert(static_cast<int32_t>(n));
    }
    return numbers;
}

// Any table whose rows carry Key, Flag and Default.
template <typename Rows>
void WriteInts(TProfile& profile, const Rows& rows, const TOptionsRec& record) {
    for (const auto& k : rows)
        profile.Write(Section, k.Key, std::to_string(record.*(k.Flag)));
}

void NoteOutOfRange(std::vector<std::string>& notes, const char* key, int32_t read, int32_t min,
                    int32_t max, int32_t used) {
    notes.push_back(std::string(key) + "=" + std::to_string(read) + " is out of range (" +
                    std::to_string(min) + " to " + std::to_string(max) + "); " +
                    std::to_string(used) + " is used");
}

// The search field and column tables hold flags only.
template <typename Row> std::pair<int32_t, int32_t> RangeOf(const Row& row) {
    if constexpr (requires { row.Min; })
        return {row.Min, row.Max};
    else
        return {0, 1};
}

template <typename Rows>
void ReadInts(const TProfile& profile, const Rows& rows, TOptionsRec& record,
              std::vector<std::string>& notes) {
    for (const auto& k : rows) {
        const int32_t read = profile.ReadInt(Section, k.Key, k.Default);
        const auto [min, max] = RangeOf(k);
        // Any non-zero flag is on; a number takes its nearest bound, as the
        // dialog's spin edit would show it.
        const int32_t used =
            min == 0 && max == 1 ? (read != 0 ? 1 : 0) : std::clamp(read, min, max);
        if (used != read)
            NoteOutOfRange(notes, k.Key, read, min, max, used);
        record.*(k.Flag) = used;
    }
}

template <typename Rows>
bool FindRange(const Rows& rows, int32_t TOptionsRec::*field, TSettingRange& range) {
    for (const auto& k : rows)
        if (k.Flag == field) {
            range = {k.Default, k.Min, k.Max};
            return true;
        }
    return false;
}

} // namespace

std::string SettingsPathForExecutable(const std::string& exePath) {
    size_t slash = exePath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = exePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return exePath + ".INI";
    return exePath.substr(0, dot) + ".INI";
}

std::string FindSettingsFile(const std::string& exactPath) {
    if (findaro::PathExists(exactPath))
        return exactPath;
    const auto [folder, name] = findaro::SplitPath(exactPath);
    // Among several spellings the first in byte order wins, whatever order
    // the folder lists them in.
    std::string best;
    for (const std::string& candidate : findaro::FolderNames(folder))
        if (findaro::EqualsAsciiNoCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    if (best.empty())
        return exactPath;
    return exactPath.substr(0, exactPath.size() - name.size()) + best;
}

std::string ProgramSettingsPath() {
    if (!PathOverride().empty())
        return PathOverride();
    const std::string exe = findaro::ExecutablePath();
    if (exe.empty())
        throw std::runtime_error("Unable to determine the program's path");
    return SettingsPathForExecutable(exe);
}

std::string SettingsFilePath() {
    return FindSettingsFile(ProgramSettingsPath());
}

void SetSettingsFilePath(const std::string& path) {
    PathOverride() = path;
}

std::string SettingsReadError() {
    return LastLoad().ReadError;
}

const std::vector<std::string>& SettingsNotes() {
    return LastLoad().Notes;
}

TSettingRange SettingRange(int32_t TOptionsRec::*field) {
    TSettingRange range{};
    if (!FindRange(SizesBeforeDNCount, field, range) &&
        !FindRange(FlagsBeforeDomainName, field, range) &&
        !FindRange(FlagsAfterDomainName, field, range))
        throw std::logic_error("not a number setting");
    return range;
}

TOptionsRec LoadSettings(const std::string& path) {
    LoadedFile loaded;
    loaded.ExactPath = path;
    loaded.Path = FindSettingsFile(loaded.ExactPath);
    TOptionsRec record;

    std::string content;
    if (findaro::ReadWholeFile(loaded.Path, content) == findaro::FileRead::Failed)
        loaded.ReadError = "Cannot read " + loaded.Path + ": " +
                           (errno == EFBIG ? "file too large" : std::strerror(errno));
    const TProfile profile(content); // empty when missing or unreadable: the defaults

    // Only the low 8 bits count: 256 reads as 0, 257 as 1.
    const int32_t searchType = profile.ReadInt(Section, "SearchType", SearchTypeDefault);
    const int8_t lowBits = static_cast<int8_t>(static_cast<uint8_t>(searchType & 0xFF));
    // A choice, not a quantity: one the dialog cannot show is its default,
    // which the dialog selects at its first opening.
    record.SearchType = lowBits >= 0 && lowBits <= SearchTypeMax ? lowBits : SearchTypeDefault;
    if (record.SearchType != lowBits)
        NoteOutOfRange(loaded.Notes, "SearchType", searchType, 0, SearchTypeMax, SearchTypeDefault);
    ReadInts(profile, SearchFieldTable(), record, loaded.Notes);
    ReadInts(profile, ResultColumnTable(), record, loaded.Notes);
    ReadInts(profile, SizesBeforeDNCount, record, loaded.Notes);
    ReadInts(profile, FlagsBeforeDomainName, record, loaded.Notes);
    ReadInts(profile, FlagsAfterDomainName, record, loaded.Notes);
    LastLoad() = loaded;

    record.DomainName = profile.ReadString(Section, "DomainName", "");

    const int32_t count = profile.ReadInt(Section, "DNCount", 0);
    if (count <= 0)
        return record;
    for (int32_t i : PresentContainerNumbers(profile, count)) {
        std::string dn = profile.ReadString(Section, DNKeyPrefix + std::to_string(i), "");
        if (!dn.empty())
            record.SearchDN.push_back(std::move(dn));
    }
    return record;
}

void SaveSettings(const std::string& exact, const TOptionsRec& record) {
    // The file that was read, so that a second spelling made since does not
    // split the settings in two.
    const LoadedFile& loaded = LastLoad();
    const std::string path = loaded.ExactPath == exact ? loaded.Path : FindSettingsFile(exact);
    const std::runtime_error failed("Unable to write to " + path);
    // A file that could not be read must not be overwritten with defaults.
    if (loaded.ExactPath == exact && !loaded.ReadError.empty())
        throw failed;

    // Every key applied to the text as read under the lock, then one write:
    // a save that fails leaves the file exactly as it was.
    const auto applyRecord = [&record](std::string& text) {
        TProfile profile(text);
        profile.Write(Section, "SearchType", std::to_string(record.SearchType));
        WriteInts(profile, SearchFieldTable(), record);
        WriteInts(profile, ResultColumnTable(), record);
        WriteInts(profile, SizesBeforeDNCount, record);
        profile.Write(Section, "DNCount", std::to_string(record.SearchDN.size()));
        WriteInts(profile, FlagsBeforeDomainName, record);
        const bool domainWritten = profile.Write(Section, "DomainName", record.DomainName);
        WriteInts(profile, FlagsAfterDomainName, record);

        // Higher numbers left by a longer list stay; DNCount keeps them unread.
        bool containersWritten = true;
        for (size_t i = 0; i < record.SearchDN.size(); ++i)
            containersWritten &=
                profile.Write(Section, DNKeyPrefix + std::to_string(i), record.SearchDN[i]);
        if (!domainWritten || !containersWritten)
            return false;
        text = profile.Text();
        return true;
    };
    if (!findaro::UpdateFile(path, applyRecord))
        throw failed;
    // The file now holds what is in force.
    LastLoad().Notes.clear();
}
