// A rendering's file under a name of its own until it is finished: a show
// that cannot run, or one stopped or failed over an existing file, leaves
// that file exactly as it was.
#include "render/output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// "dir/show.part-XXXXXX.mkv" for "dir/show.mkv": the ending stays, so that
// the file is still known for what it is; the length of that ending.
std::string part_pattern(const std::string &target, int &ending)
{
    size_t slash = target.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = target.rfind('.');
    if (dot == std::string::npos || dot <= base)
        dot = target.size();
    ending = static_cast<int>(target.size() - dot);
    return target.substr(0, dot) + ".part-XXXXXX" + target.substr(dot);
}

} // namespace

bool output_begin(OutputFile &file, const std::string &target, std::string &error)
{
    file = OutputFile();
    file.target = target;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link: what it points to is the file replaced.
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved))
            file.target = resolved;
    }
    mode_t mode = 0666;
    if (stat(file.target.c_str(), &st) == 0) {
        file.existed = true;
        if (!S_ISREG(st.st_mode)) {
            file.direct = true;
            file.path = file.target;
            file.open = true;
            return true;
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    int ending = 0;
    std::string pattern = part_pattern(file.target, ending);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkostemps(name.data(), ending, O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + target + ": " + std::generic_category().message(errno);
        return false;
    }
    fchmod(fd, mode);
    close(fd);
    file.path = name.data();
    file.open = true;
    return true;
}

bool output_keep(OutputFile &file, std::string &error)
{
    if (!file.open || file.direct)
        return true;
    if (rename(file.path.c_str(), file.target.c_str()) != 0) {
        error =
            "cannot move " + file.path + " to " + file.target + ": " + std::generic_category().message(errno);
        return false;
    }
    file.path = file.target;
    file.open = false;
    return true;
}

void output_discard(OutputFile &file)
{
    if (file.open && !file.direct)
        (void)unlink(file.path.c_str()); // already gone is as good
    file.open = false;
}
