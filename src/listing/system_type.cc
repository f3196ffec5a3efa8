// The table of system types.
#include "listing/system_type.h"

namespace vorn {

// Holds one row for each system type and turns a type number into its name. Rows must stand in the
// order of the SystemType values, because system_type_name uses the number as index: 7 finds the
// SYS_NT row.
const SystemTypeDef kSystemTypes[SYS_COUNT] = {
    {SYS_UNKNOWN, "SYS_UNKNOWN", "SYST reply not recognised"},
    {SYS_UNIX, "SYS_UNIX", "Unix, and servers whose SYST is refused"},
    {SYS_OS2, "SYS_OS2", "OS/2 with the fixed-column OS/2 listing"},
    {SYS_NT_UNIXLIST, "SYS_NT_UNIXLIST", "Windows NT listing in Unix style"},
    {SYS_WIN_UNIXLIST, "SYS_WIN_UNIXLIST", "MS-DOS/Windows listing in Unix style"},
    {SYS_OS2_COLUMNS, "SYS_OS2_COLUMNS", "OS/2 with a short fixed-column listing"},
    {SYS_POWERWEB, "SYS_POWERWEB", "Unix-like PowerWeb"},
    {SYS_NT, "SYS_NT", "Windows NT"},
    {SYS_WORLDGROUP, "SYS_WORLDGROUP", "Worldgroup"},
    {SYS_ASERIES, "SYS_ASERIES", "Unisys A Series"},
    {SYS_MACOS, "SYS_MACOS", "MacOS"},
    {SYS_OS400, "SYS_OS400", "AS/400"},
    {SYS_VMS_MULTINET, "SYS_VMS_MULTINET", "VMS with MultiNet"},
    {SYS_VMS, "SYS_VMS", "VAX/VMS"},
    {SYS_MADGOAT, "SYS_MADGOAT", "VMS MadGoat"},
};

// Both ends are checked before indexing, so -1 and 15 give "SYS_UNKNOWN". Callers get a string
// literal and must not free it.
const char *system_type_name(int type) {
    if (type < 0 || type >= SYS_COUNT) return "SYS_UNKNOWN";
    return kSystemTypes[type].name;
}

}  // namespace vorn
