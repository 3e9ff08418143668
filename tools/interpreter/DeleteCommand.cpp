/*
 * Implements a delete command that works through its arguments in order. Run passes over the
 * switches and gives every other word to DeleteFile, which unlinks it and turns a failure into a
 * line of text. The exit status sums up the whole list, while `errors` tells which files failed.
 */
#include "tools/interpreter/DeleteCommand.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is folded, so `upper` must be in capitals already.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ToUpper(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

// An empty list passes, which makes both /A and /A: switches.
bool IsAttributeList(std::string_view letters) {
    for (const char c : letters) {
        if (c != '-' && std::string_view("RHSAIL").find(ToUpper(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// lstat does not follow a symbolic link, so a link to a directory is not taken for one.
bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Deletes one file; returns false after writing why it was not deleted.
bool DeleteFile(const std::string& path, std::string& errors) {
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    // Kept at once, because the lstat in IsDirectory can overwrite errno.
    const int error = errno;
    // Linux refuses a directory with EISDIR, other systems with EPERM.
    if (error == EISDIR || (error == EPERM && IsDirectory(path))) {
        errors += path;
        errors += " is a directory and was not deleted.\n";
        return false;
    }
    switch (error) {
        case ENOENT:
        // A part of the path that is not a directory means the file cannot exist, so it is
        // reported as missing.
        case ENOTDIR:
            errors += "Could Not Find ";
            errors += path;
            errors += '\n';
            break;
        default:
            errors += "Could Not Delete ";
            errors += path;
            errors += ": ";
            errors += std::strerror(error);
            errors += '\n';
            break;
    }
    return false;
}

}  // namespace

namespace NDeleteCommand {

bool IsDeleteCommand(std::string_view name) {
    return EqualsIgnoringCase(name, "DEL") || EqualsIgnoringCase(name, "ERASE");
}

bool IsSwitch(std::string_view word) {
    if (word.size() < 2 || word[0] != '/') {
        return false;
    }
    const char letter = ToUpper(word[1]);
    if (letter == 'A') {
        std::string_view rest = word.substr(2);
        if (!rest.empty() && rest.front() == ':') {
            rest.remove_prefix(1);
        }
        return IsAttributeList(rest);
    }
    // The length decides first: /q is a switch, /query a file name.
    return word.size() == 2 && std::string_view("PFSQ").find(letter) != std::string_view::npos;
}

int Run(std::span<const std::string> arguments, std::string& errors) {
    bool allDeleted = true;
    bool anyFile = false;
    for (const std::string& argument : arguments) {
        if (IsSwitch(argument)) {
            continue;
        }
        anyFile = true;
        // A failure does not end the loop; the files after it are still tried.
        if (!DeleteFile(argument, errors)) {
            allDeleted = false;
        }
    }
    // Switches alone, as in "del /q", count as naming no file.
    if (!anyFile) {
        errors += "The syntax of the command is incorrect.\n";
        return 1;
    }
    return allDeleted ? 0 : 1;
}

}  // namespace NDeleteCommand
