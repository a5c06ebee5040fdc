/*
 * shell_word.h — values written into the shell fragments and scripts the
 * install library generates. Internal to the install library.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INTERNAL_SHELL_WORD_H
#define OSTRAVELLE_INSTALL_UTIL_INTERNAL_SHELL_WORD_H

#include <string>

namespace ost_util {

/* value as /bin/sh must see it to take it literally as one word: unchanged
 * when every character is one of A-Z a-z 0-9 / . _ + , : @ % = - (so every
 * ordinary path keeps its bytes), else in single quotes with each ' written
 * as '\''. A blank or a $(...) in a server root then stays part of the
 * value when the fragment is sourced. The empty text stays empty. */
std::string shell_word(const std::string &value);

} // namespace ost_util

#endif
