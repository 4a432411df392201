// The cache folder and the files' privacy on Windows: the user's local
// application data, which the system already keeps to the user alone.
#include "index/IndexFile.h"

#include "base/windows/WideText.h"
#include "base/windows/WindowsHeader.h"

#include <shlobj.h>

namespace findaro {

namespace {

std::string LastErrorText(const std::string& what, const std::string& path) {
    return what + " " + path + ": Windows error " + std::to_string(::GetLastError());
}

// Creates `path` if it is missing; an existing folder is left as it is.
void MakeFolder(const std::string& path) {
    if (!::CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw IndexFileError(LastErrorText("cannot create the folder", path));
}

} // namespace

std::string IndexCacheFolder() {
    PWSTR local = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)))
        throw IndexFileError("no cache folder: the local application data folder is unknown");
    const std::string base = Utf8FromWide(local);
    ::CoTaskMemFree(local);
    const std::string folder = base + "\\Findaro";
    MakeFolder(folder);
    // A link planted in its place would send the index elsewhere.
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw IndexFileError(LastErrorText("cannot read", folder));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw IndexFileError(folder + " is not a folder");
    return folder;
}

void MakePrivateFile(const std::string& path) {
    // The folder's inherited access keeps it the user's; here it is only
    // made to exist as a plain file.
    HANDLE file =
        ::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw IndexFileError(LastErrorText("cannot open", path));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!read)
        throw IndexFileError(LastErrorText("cannot read", path));
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
        throw IndexFileError(path + " is not a file");
}

} // namespace findaro
