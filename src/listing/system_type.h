// The server systems vorn knows, as the SYST reply names them: the system type selects
// the listing format and the path rules. The table is walked by listprobe and the tests.
#pragma once

namespace vorn {

// The server's operating system, from its SYST reply; selects listing format and path rules.
enum SystemType {
    SYS_UNKNOWN = 0,
    SYS_UNIX = 1,
    SYS_OS2 = 2,
    SYS_NT_UNIXLIST = 3,  // never set from SYST; the listing parser switches SYS_NT to it
    SYS_WIN_UNIXLIST = 4,
    SYS_OS2_COLUMNS = 5,
    SYS_POWERWEB = 6,
    SYS_NT = 7,
    SYS_WORLDGROUP = 8,
    SYS_ASERIES = 9,
    SYS_MACOS = 10,
    SYS_OS400 = 11,
    SYS_VMS_MULTINET = 12,
    SYS_VMS = 13,
    SYS_MADGOAT = 14,
    SYS_COUNT = 15,
};

// The system type table, indexed by value.
struct SystemTypeDef {
    int type;
    const char *name;    // "SYS_UNIX"
    const char *server;  // what kind of server it is
};
extern const SystemTypeDef kSystemTypes[SYS_COUNT];
const char *system_type_name(int type);

}  // namespace vorn
