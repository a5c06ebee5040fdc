/*
 * shell_word.cpp — quoting a value for the shell fragments the install
 * library writes (see internal/shell_word.h).
 */
#include "install/util/internal/shell_word.h"

namespace ost_util {

std::string shell_word(const std::string &value)
{
    static const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+,:@%=-";
    if (value.find_first_not_of(kPlain) == std::string::npos)
        return value;
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace ost_util
