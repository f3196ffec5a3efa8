// Reader of the settings file dialect: the file is compiled once into one buffer
// and answers lookups "field N of key K in section S". It knows no key's meaning
// and never writes; the settings, key-binding and colour loaders call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Marks inside the compiled buffer: a section header line starts with kIniSection
// (followed by its "[..." text and a zero byte), the buffer ends with kIniEnd.
constexpr char kIniSection = 0x01;
constexpr char kIniEnd = 0x1A;
constexpr size_t kIniNone = std::string::npos;

// Load results.
enum IniStatus : int { INI_OK = 0, INI_NO_MEMORY = 1, INI_CANT_OPEN = 2, INI_NO_SIZE = 3 };

// Compiles the file at `path` into *buf. Returns an IniStatus (errno tells why
// on failure); prints nothing.
int ini_load(const std::string &path, std::string *buf);

// Compiles file text already in memory (the same filter as ini_load).
std::string ini_compile(std::string_view text);

// Position just after the ']' of the first header named `name` (case ignored),
// or kIniNone.
size_t ini_find_section(std::string_view buf, std::string_view name);

// Given a position inside a section (as from ini_find_section, or the start of
// an entry), the start of the next entry of that section, or kIniNone at the next
// header or the end mark. *entry receives the entry's text.
size_t ini_next_entry(std::string_view buf, size_t pos, std::string_view *entry);

// Field n of an entry text (0 is the key, 1.. the value's fields). Returns
// whether the field was found; an empty field can be found.
bool ini_get_field(std::string_view entry, int n, std::string *out);

// The raw text after the first '=' of the key's first entry in the section.
// *out is empty when the key is not found.
bool ini_get_value(std::string_view buf, std::string_view section, std::string_view key,
                   std::string *out);

// Field n (from 1) of the key's value.
bool ini_get_string(std::string_view buf, std::string_view section, std::string_view key, int n,
                    std::string *out);

// Field n as a decimal integer (clamped to 64 bits). A field without a digit
// counts as not found, so the caller's default applies; *out is untouched then.
bool ini_get_int(std::string_view buf, std::string_view section, std::string_view key, int n,
                 int64_t *out);

// Field n as a boolean: "yes", "on", "1" give 1, "no", "off", "0" give 0 (case
// ignored); any other text is not found.
bool ini_get_bool(std::string_view buf, std::string_view section, std::string_view key, int n,
                  int *out);

// Field n as a colour attribute: exactly two characters read as hexadecimal up to
// the first non-digit ("1z" gives 0x01); any other length is not found.
bool ini_get_colour(std::string_view buf, std::string_view section, std::string_view key, int n,
                    uint8_t *out);

}  // namespace vorn
