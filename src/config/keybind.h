// Key bindings: the primary map (built-in main bindings and the user's `keys`
// section) and the fall-back map (built-in alternatives the user cannot change),
// each 512 action codes indexed by key code.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn {

constexpr int kKeyMapSize = 512;
// Most names one action may list in the `keys` section; longer key names are unknown.
constexpr int kMaxKeysPerAction = 64;
constexpr size_t kMaxKeyNameLength = 63;

struct KeyMaps {
    int primary[kKeyMapSize];
    int fallback[kKeyMapSize];
};
extern KeyMaps g_keys;

// Fills both maps with -1 (ACT_NOTHING).
void keymaps_clear();

// Applies the built-in bindings; `lynx` (the lynx-navigation-keys setting) binds
// Right to enter-directory and Left to go-up.
void apply_builtin_bindings(bool lynx);

// The code of a key name as written in the `keys` section: the first row of the
// settings key-name table that matches without regard to case, so a letter names
// the capital letter. -1 for an unknown name or one longer than 63 characters.
int keys_section_code(std::string_view name);

// Reads the `keys` section of a compiled settings file into the primary map.
// Each unknown key name is reported on `err` with M_WRONG_KEYNAME, after the
// place ("<file>: [keys] <action>: "); returns their number (the caller reports
// M_KEYDEF_ERRORS and waits for a key when non-zero).
int load_user_bindings(std::string_view ini, FILE *err, const std::string &file = "");

// The action bound to key code k: primary, else fall-back; -1 when unbound or
// when k is outside 0..511.
int key_action(int k);

// The action a key value stands for: a direct action code gives its action;
// a key code 1-511 its primary binding, or its fall-back binding when the
// primary one is `nothing`; anything else ACT_NOTHING.
int translate_key(int key);

}  // namespace vorn
