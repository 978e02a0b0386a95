#include "actions/WavChoice.h"

#include <sys/stat.h>

namespace tallomir {

AnsiString FolderPart(const AnsiString& path) {
    const auto slash = path.rfind('/');
    return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

bool IsExistingFile(const std::string& nativePath) {
    if (nativePath.empty())
        return false;
    struct stat info {};
    return ::stat(nativePath.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace tallomir
