// Helpers the listing parsers share; not for use outside src/listing/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace vorn {

// Decimal number: leading blanks and tabs, an optional sign, digits up to the
// first non-digit (or `end`); no digits give 0. Saturates instead of wrapping.
uint64_t read_number(const char *p, const char *end);
int read_int(const char *p, const char *end);
int read_int(const char *p);

// The number in columns from..to (inclusive) of a zero-padded line buffer.
int field_int(const char *line, int from, int to);
uint64_t field_number(const char *line, int from, int to);

// True when the three characters name a month ("jan".."dec", any case).
bool is_month_name(const char *text, size_t len);

// The year (years since 1900) of a date shown with a time of day instead of a
// year: the snapshot's year, minus one when `month` lies after the snapshot's.
int infer_year(int month);

// Years since 1900 of a two-digit year.
int two_digit_year(int yy);

// True when the whole of p[0..len) is a size: digits, or a number with a unit
// ("33.5k", "2M", "2KB"; units count 1024). Stores the bytes in *out.
bool size_with_unit(const char *p, size_t len, uint64_t *out);

// "23:59", "1:05" or "23:59:58" (with a fraction ".123" behind it) as a valid time of
// day at p[0..len); stores hours and minutes (seconds when given).
bool clock_field(const char *p, size_t len, std::tm *t);

// A line that looked like an entry but fits no shape well enough to trust: counts it
// and names it in the debug log. Returns 1, the parsers' "skip this line".
int drop_line(const char *line, const char *format);

}  // namespace vorn
