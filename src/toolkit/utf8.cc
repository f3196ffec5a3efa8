// UTF-8 decoding and measuring text in display cells.
#include <algorithm>
#include <iterator>

#include "toolkit/util.h"

namespace vorn {

// Decodes UTF-8 one character at a time and builds the measuring, cutting, padding and cleaning of
// text on that step. utf8_next reads at *pos, which must lie inside the text, and moves it past
// what it consumed; malformed input yields kReplacementChar and moves it one byte only, so loops
// over it end and pick up again at the next good byte. char_width gives 0, 1 or 2 cells from two
// sorted tables, and the width functions add these up, so measuring, cutting and padding agree
// with each other.
char32_t utf8_next(std::string_view text, size_t *pos) {
    size_t i = *pos;
    unsigned char b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        *pos = i + 1;
        return b0;
    }
    int extra;
    char32_t cp, min;
    // C0 and C1 could only start overlong two-byte forms, so they fall through to the replacement,
    // as do stray continuation bytes (80 to BF) and F5 to FF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        *pos = i + 1;
        return kReplacementChar;
    }
    // The last continuation byte sits at i + extra and must be inside the text. A sequence cut off
    // by the end yields one replacement for each byte left.
    if (i + extra >= text.size()) {
        *pos = i + 1;
        return kReplacementChar;
    }
    for (int k = 1; k <= extra; k++) {
        unsigned char b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            *pos = i + 1;
            return kReplacementChar;
        }
        // Each continuation byte adds six low bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-formed bits can still be invalid: E0 80 80 gives 0, below the three-byte minimum 0x800;
    // ED A0 80 gives a surrogate; F4 90 80 80 gives 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *pos = i + 1;
        return kReplacementChar;
    }
    *pos = i + 1 + extra;
    return cp;
}

// Surrogates and values above 0x10FFFF are replaced first, so the output stays decodable by
// utf8_next. The screen's kCellWideTail is such a value and would come out as a visible
// replacement.
void utf8_append(std::string *out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // The reverse of the decoder's shifts: 0x20AC becomes E2, 82, AC.
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Takes a decoded character, not a raw byte: continuation bytes also fall into 0x80 to 0x9F.
bool is_control_char(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

namespace {

struct Range {
    char32_t first, last;
};

// Characters that take no cell of their own: combining marks, joiners, variation
// selectors, format characters.
const Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0816, 0x082D}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, and the emoji shown two cells wide.
const Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x3029},
    {0x302E, 0x303E},   {0x3041, 0x3098},   {0x309B, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251},
    {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The table must stay sorted with ranges that don't overlap. The search finds the first range
// starting after cp, so only the range before it can hold cp: for 0x3042 in kWide that is 0x3041
// to 0x3098.
template <size_t N>
bool in_ranges(const Range (&table)[N], char32_t cp) {
    const Range *end = table + N;
    const Range *r =
        std::upper_bound(table, end, cp, [](char32_t c, const Range &x) { return c < x.first; });
    // When r is the table's start, cp lies before every range and there is no earlier one to read.
    return r != table && cp <= (r - 1)->last;
}

}  // namespace

// Neither table starts below 0x300, so common text skips both searches. Control characters count
// as one cell, the same as the space sanitize_text puts in their place.
int char_width(char32_t cp) {
    if (cp < 0x300) return 1;
    if (in_ranges(kZeroWidth, cp)) return 0;
    if (cp >= 0x1100 && in_ranges(kWide, cp)) return 2;
    return 1;
}

int text_width(std::string_view utf8) {
    int w = 0;
    for (size_t pos = 0; pos < utf8.size();) w += char_width(utf8_next(utf8, &pos));
    return w;
}

size_t prefix_bytes_for_width(std::string_view utf8, int cells) {
    int w = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t next = pos;
        int cw = char_width(utf8_next(utf8, &next));
        // A wide character that would straddle the limit is left out: "a" followed by U+4E00 gives
        // 1 byte for 2 cells and 4 bytes for 3. Zero-width marks still pass when the cells are
        // used up, so they stay with their base character.
        if (w + cw > cells) break;
        w += cw;
        pos = next;
    }
    return pos;
}

std::string cut_to_width(std::string_view utf8, int cells) {
    return std::string(utf8.substr(0, prefix_bytes_for_width(utf8, cells)));
}

std::string fit_to_width(std::string_view utf8, int cells, bool right_align) {
    std::string s = cut_to_width(utf8, cells);
    int w = text_width(s);
    // Also returns for a negative count, before the difference below would turn into a huge size.
    if (w >= cells) return s;
    // The cut can fall short by one cell: two wide characters in 3 cells leave one of them and one
    // space.
    std::string pad(static_cast<size_t>(cells - w), ' ');
    return right_align ? pad + s : s + pad;
}

std::string sanitize_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = utf8_next(text, &pos);
        // Line breaks and tabs become spaces too, so the result is a single line.
        utf8_append(&out, is_control_char(cp) ? U' ' : cp);
    }
    return out;
}

}  // namespace vorn
