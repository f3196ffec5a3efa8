// File descriptions from index files on servers ("00index.txt", "files.bbs" and the like):
// which names are index files, reading the description of an entry out of an index text,
// and the bounded store that keeps fetched texts with their entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Whether the whole name is one of the index file names, without regard to case.
bool is_index_file(std::string_view name);

// One entry to look up in an index text.
struct DescriptionQuery {
    std::string_view name;
    uint64_t size = 0;
};

// Descriptions longer than this are cut (at a character boundary).
constexpr size_t kDescriptionMax = 512;

// The description of every query in text: out[i] is empty when none was found. The text is
// untrusted: any length, any bytes; control characters never reach a description. One pass
// over the text, so a large index and a large directory meet in linear time.
void find_descriptions(std::string_view text, std::span<const DescriptionQuery> queries,
                       std::vector<std::string> *out);

// The description of one name, or "" (find_descriptions for one query).
std::string find_description(std::string_view text, std::string_view name, uint64_t size);

// ---- Fetched texts ------------------------------------------------------------------------
// An entry's fetched text (index file or viewed file) lives here, so its length is known
// exactly (it may hold NUL bytes and differ from the listed size). The store is bounded.

// Bytes of one index text that are kept and searched (a larger file is read this far).
constexpr size_t kEntryTextMax = 16u << 20;
// Bytes the store holds in all; a text that would go beyond is not kept.
constexpr size_t kTextStoreMax = 64u << 20;

// Keeps text and returns its zero-terminated copy, or null when the store is full.
const char *keep_entry_text(std::string text);
// The length of a text kept by keep_entry_text; 0 for any other pointer.
size_t kept_text_length(const char *text);
// Forgets every kept text (the remote cache is reset, so no entry points into them).
void clear_entry_texts();

}  // namespace vorn
