// The logged-on user's name on Windows: the account the process runs as.
#include "index/IndexFile.h"

#include "base/windows/WideText.h"
#include "base/windows/WindowsHeader.h"

#include <lmcons.h>

namespace findaro {

std::string LogonUserName() {
    wchar_t name[UNLEN + 1] = {};
    DWORD size = UNLEN + 1;
    if (!::GetUserNameW(name, &size) || name[0] == L'\0')
        throw IndexFileError("the logged-on user has no name");
    return Utf8FromWide(name);
}

} // namespace findaro
