/*
 * helper_messages.h — every message text of the install helpers, in one
 * place so the exact wording can be reviewed. Callers, other programs of
 * the product and the installer's log readers match these byte for byte.
 */
#ifndef OSTRAVELLE_INSTALL_UTIL_INTERNAL_HELPER_MESSAGES_H
#define OSTRAVELLE_INSTALL_UTIL_INTERNAL_HELPER_MESSAGES_H

namespace ost_util_msg {

// httpconf_checkuser
constexpr const char kUserNotFound[] = "The server can't find user %s, please create it.";
constexpr const char kUserNotAllowed[] =
    "The system will not allow you to use that user. Please select or create another.";

// httpconf_checkport
constexpr const char kPortText[] = "%s is not a valid port.";
constexpr const char kPortRange[] = "%d is not a valid port number.";
constexpr const char kPortInUse[] = "Port %d is already in use";
// Two blanks after the first full stop.
constexpr const char kPortNeedsRoot[] =
    "Ports below 1024 require super user access.  You must run the installation as root to install on that port.";
constexpr const char kPortUnavailable[] = "Port %d is not available.";

// httpconf_copy
constexpr const char kCopyOpenSource[] = "Cannot open %s for reading (%s)";
constexpr const char kCopyNotRegular[] = "%s is not a regular file";
constexpr const char kCopyOpenDest[] = "Cannot open file %s for writing (%s)";
constexpr const char kCopyRead[] = "Cannot read from file %s (%s)";
constexpr const char kCopyWrite[] = "Error writing to file %s from copy of %s (%s)";

// httpconf_mkdir_p
constexpr const char kMkdirFailed[] = "mkdir %s failed (%s)";

// chownlogs, chownacl
constexpr const char kNoUserInfo[] = "Could not get system info about user %s...";
constexpr const char kChownFailed[] = "Could not change ownership of %s (%s)...";

// gen_script
constexpr const char kScriptWrite[] = "Could not write to %s (%s).";

// force_useLdap (warnings on standard error)
constexpr const char kCannotLocate[] = "Cannot locate %s\n";
constexpr const char kCannotOpenForWriting[] = "Cannot open %s for writing.\n";

}  // namespace ost_util_msg

#endif
