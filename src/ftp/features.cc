// Reading the FEAT reply.

#include "ftp/features.h"

namespace vorn {

// Turns the lines of a FEAT reply into a ServerFeatures record, then builds from that record the
// OPTS MLST command that trims listings. Keywords are matched on an upper-cased copy made here,
// which also reports where the word ended so the caller can take the rest in the server's
// spelling. That untouched text becomes mlst_facts, the sole input of mlst_opts_command, so
// parsing has to come first. Nothing here sends anything or keeps state between calls.
static std::string upper_word(std::string_view text, size_t *end) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') i++;
    std::string w;
    for (; i < text.size() && text[i] != ' '; i++) {
        char c = text[i];
        w += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    *end = i;
    return w;
}

//  MLST type*;size*;modify*;
ServerFeatures parse_feat_reply(const std::vector<std::string> &lines, bool class2) {
    ServerFeatures f;
    if (!class2) return f;
    f.answered = true;
    // The first and the last line carry the code; the features are the lines between.
    for (size_t k = 1; k + 1 < lines.size(); k++) {
        std::string_view line = lines[k];
        size_t end = 0;
        std::string word = upper_word(line, &end);
        std::string_view rest = line.substr(end);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
        size_t e2 = 0;
        std::string arg = upper_word(rest, &e2);
        if (word == "AUTH") {
            // "AUTH TLS", "AUTH SSL;TLS", "AUTH TLS-C"
            if (arg.find("TLS") != std::string::npos) f.auth_tls = true;
        } else if (word == "PBSZ") {
            f.pbsz = true;
        } else if (word == "PROT") {
            f.prot = true;
        } else if (word == "EPSV") {
            f.epsv = true;
        } else if (word == "EPRT") {
            f.eprt = true;
        } else if (word == "SIZE") {
            f.size = true;
        } else if (word == "MDTM") {
            f.mdtm = true;
        } else if (word == "MFMT") {
            f.mfmt = true;
        } else if (word == "MLST" || word == "MLSD") {
            f.mlsd = true;
            // Only an MLST line brings facts. After a lone MLSD line mlst_facts stays empty, and
            // mlst_opts_command then returns nothing.
            if (word == "MLST") f.mlst_facts = std::string(rest);
        } else if (word == "UTF8") {
            f.utf8 = true;
        } else if (word == "REST" && arg == "STREAM") {
            f.rest_stream = true;
        }
    }
    return f;
}

// Only name is folded to lower case, so the kRead entries must stay lower case: "UNIX.mode"
// matches "unix.mode".
static bool fact_read(std::string_view name) {
    static constexpr std::string_view kRead[] = {"type", "size", "modify", "unix.mode"};
    for (std::string_view r : kRead) {
        if (r.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < r.size() && same; i++)
            same = r[i] == (name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]);
        if (same) return true;
    }
    return false;
}

//  MLST modify*;perm*;size*;type*;unique*;UNIX.group*;UNIX.mode*;UNIX.owner*;
std::string mlst_opts_command(const ServerFeatures &f) {
    std::string wanted;
    bool others_sent = false, wanted_missing = false;
    std::string_view facts = f.mlst_facts;
    while (!facts.empty()) {
        size_t semi = facts.find(';');
        std::string_view fact = facts.substr(0, semi);
        // A last fact without a closing semicolon is still read, and facts becomes empty to end
        // the loop.
        facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
        // A trailing '*' marks a fact the server sends by default.
        bool sent = !fact.empty() && fact.back() == '*';
        if (sent) fact.remove_suffix(1);
        if (fact.empty()) continue;
        if (!fact_read(fact)) {
            others_sent = others_sent || sent;
            continue;
        }
        wanted_missing = wanted_missing || !sent;
        wanted.append(fact);
        wanted += ';';
    }
    // Fewer facts make the listing a half or a third of its size.
    if (wanted.empty() || (!others_sent && !wanted_missing)) return {};
    return "OPTS MLST " + wanted;
}

}  // namespace vorn
