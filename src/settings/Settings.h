#pragma once
// The settings record, its defaults and bounds, and its INI file beside the
// executable. The program keeps one record for the whole run in OptionsRec;
// loading gives a record and saving takes one, so that only the program
// itself decides when the record changes.

#include <cstdint>
#include <string>
#include <vector>

struct TOptionsRec {
    int8_t SearchType = 0;
    int32_t SearchName = 0;
    int32_t SearchDisplayName = 0;
    int32_t SearchSurname = 0;
    int32_t SearchFirstName = 0;
    int32_t SearchTelephoneNumber = 0;
    int32_t SearchSAMAccountName = 0;
    int32_t SearchUPN = 0;
    int32_t DisplayName = 0;
    int32_t DisplayDisplayName = 0;
    int32_t DisplayGivenName = 0;
    int32_t DisplaySurname = 0;
    int32_t DisplaySamAccountName = 0;
    int32_t DisplayTelephoneNumber = 0;
    int32_t DisplayMobilePhone = 0;
    int32_t DisplayFax = 0;
    int32_t DisplayIPPhone = 0;
    int32_t DisplayHomePhone = 0;
    int32_t DisplayPager = 0;
    int32_t DisplayDescription = 0;
    int32_t DisplayOffice = 0;
    int32_t DisplayDepartment = 0;
    int32_t DisplayCompany = 0;
    int32_t DisplayMail = 0;
    int32_t DisplayTitle = 0;
    int32_t FormWidth = 0;
    int32_t FormHeight = 0;
    int32_t CurrentDomain = 0;
    std::string DomainName;
    int32_t SearchReferrals = 0;
    int32_t SearchChildren = 0;
    std::vector<std::string> SearchDN;
    int32_t MaxResults = 0;
    int32_t HookHotkey = 0;
    int32_t HideConfig = 0;
    int32_t SearchTimeout = 0;
    int32_t CheckForUpdates = 1; // 0: the About box sends no update request
    int32_t LocalIndex = 1;      // 0: no people index, typing shows nothing until Enter
    int32_t HideDisabled = 0;    // 1: disabled accounts are left out of every list
    int32_t IndexRefresh = 5;    // minutes between polls of the directory for changes
};

// The program's record for the run: loaded at start-up, replaced by what the
// configuration dialog hands back, given the default container a search
// found. Written by the programs' windows and mains only.
extern TOptionsRec OptionsRec;

// The name of the program's settings file: the executable's path with its
// extension replaced by ".INI", unless a path was set with
// SetSettingsFilePath (tests). What LoadSettings and SaveSettings take.
std::string ProgramSettingsPath();
// ProgramSettingsPath() looked up as FindSettingsFile does: the file a load
// reads now.
std::string SettingsFilePath();
void SetSettingsFilePath(const std::string& path); // empty: back to the default
// `exactPath` when something of that name exists; otherwise the first in byte
// order of the names in its folder that equal its name but for ASCII case
// ("Findaro.ini" for "findaro.INI"); otherwise `exactPath`.
std::string FindSettingsFile(const std::string& exactPath);
// `exePath` with the extension of its file name replaced by ".INI" (appended
// when the name has none).
std::string SettingsPathForExecutable(const std::string& exePath);

// A number setting's default and the range the configuration dialog allows
// it: FormWidth, FormHeight, MaxResults, SearchTimeout.
struct TSettingRange {
    int32_t Default;
    int32_t Min;
    int32_t Max;
};
TSettingRange SettingRange(int32_t TOptionsRec::*field);

// The record of the settings file `path` (looked up as FindSettingsFile
// does), every value not in it at its default. A file that exists but cannot
// be read (or is larger than 16 MiB) gives the defaults, and
// SettingsReadError says why.
// A value outside what the configuration dialog allows is brought into its
// range, so that what is in force is what the dialog shows: a number to its
// nearest bound, a flag to 1 when it is not 0, SearchType to its default;
// SettingsNotes names each such key.
TOptionsRec LoadSettings(const std::string& path);
// "Cannot read <path>: <reason>" when the last load could not read the file
// it found, otherwise empty.
std::string SettingsReadError();
// One line for each value the last load brought into range ("MaxResults=-5
// is out of range (10 to 500); 10 is used"), for the diagnostics log: the
// main window writes them there at start-up, and every search again after
// emptying it. Empty after a save.
const std::vector<std::string>& SettingsNotes();
// Writes `record` to the settings file `path`: to the file the last load of
// `path` read (the exact name when there was none), all at once. Throws
// std::runtime_error("Unable to write to <file>") when that fails, or when
// the last load could not read the file; the file is then left as it was.
// The file is locked for the whole read-modify-write, so that two programs
// saving at once each leave a whole file.
void SaveSettings(const std::string& path, const TOptionsRec& record);
