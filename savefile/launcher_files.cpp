// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savefile/launcher_files.h"

#include <strings.h>


namespace savefile {

namespace {

// Pulls Steam library folders and Wine prefixes out of launcher files by scanning for the keys
// that matter, without building a tree of the whole format. Three independent readers each walk an
// index through their text and share no state beyond small helpers. The Heroic reader decodes JSON
// strings with their escapes, while the Steam reader unescapes its own tokens and the Lutris one
// works line by line. Text that breaks off ends the Steam and Heroic scans, which keep what they
// had found.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's text, so it lasts no longer than that text.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Picks the byte count by the size of the code: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Needs four hex digits in either case, so "00e9" gives 233; fewer digits or another character
// give nothing.
std::optional<unsigned> Hex4(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// A JSON string starting at the quote at `at`; moves `at` past it. Nothing
// when it is cut off or holds a bad escape.
std::optional<std::string> JsonString(std::string_view text, std::size_t& at)
{
    std::string out;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size())
            return std::nullopt;
        switch (text[at]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto code = Hex4(text, at + 1);
            if (!code)
                return std::nullopt;
            // Stops on the last hex digit, because the loop's own step moves past it.
            at += 4;
            // Codes beyond 0xFFFF come as two escapes, which must be joined before encoding: D83D
            // and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra 6 skips the second
            // escape.
            if (*code >= 0xD800 && *code < 0xDC00 && at + 2 < text.size() && text[at + 1] == '\\'
                && text[at + 2] == 'u') {
                const auto low = Hex4(text, at + 3);
                if (low && *low >= 0xDC00 && *low < 0xE000) {
                    code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    at += 6;
                }
            }
            AppendUtf8(out, *code);
            break;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> SteamLibraryPaths(std::string_view vdf)
{
    // Quoted keys and values, braces, and // comments; within quotes a
    // backslash escapes the next character.
    std::vector<std::string> paths;
    bool valueIsPath = false;
    for (std::size_t at = 0; at < vdf.size(); ++at) {
        // Tested only between tokens, so two slashes inside a quoted path do not start a comment.
        if (vdf.substr(at, 2) == "//") {
            at = std::min(vdf.find('\n', at), vdf.size());
            continue;
        }
        if (vdf[at] == '{' || vdf[at] == '}') {
            // A brace ends the pair, so a "path" key that opens a block does not lend its meaning
            // to the first token inside.
            valueIsPath = false;
            continue;
        }
        if (vdf[at] != '"')
            continue;
        std::string token;
        for (++at; at < vdf.size() && vdf[at] != '"'; ++at) {
            // Drops the backslash and keeps what follows, so a doubled backslash becomes one and
            // an escaped quote does not end the token.
            if (vdf[at] == '\\' && at + 1 < vdf.size())
                ++at;
            token += vdf[at];
        }
        if (at >= vdf.size())
            break;  // cut off
        if (valueIsPath && !token.empty())
            paths.push_back(token);
        // The token after a "path" key is its value and clears the flag, even if that value is
        // itself "path". The key's case does not matter.
        valueIsPath = !valueIsPath && strcasecmp(token.c_str(), "path") == 0;
    }
    return paths;
}

// The first prefix that is not empty wins. Lines are trimmed before the test, so the key is found
// at whatever depth it is indented.
std::optional<std::string> LutrisPrefix(std::string_view yml)
{
    for (std::size_t at = 0; at < yml.size();) {
        const std::size_t end = std::min(yml.find('\n', at), yml.size());
        std::string_view line = Trimmed(yml.substr(at, end - at));
        at = end + 1;
        if (!line.starts_with("prefix:"))
            continue;
        line = Trimmed(line.substr(7));
        // The length test keeps a lone quote from being taken as both ends. Without quotes a
        // comment needs a space before its #, so /games/a#b stays whole.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        else if (const std::size_t comment = line.find(" #"); comment != std::string_view::npos)
            line = Trimmed(line.substr(0, comment));
        if (!line.empty())
            return std::string(line);
    }
    return std::nullopt;
}

std::vector<std::string> HeroicPrefixes(std::string_view json)
{
    std::vector<std::string> prefixes;
    for (std::size_t at = 0; at < json.size();) {
        if (json[at] != '"') {
            ++at;
            continue;
        }
        // Values are read as whole strings too, so an escaped quote within one cannot pass for the
        // start of a key.
        const auto key = JsonString(json, at);
        if (!key)
            break;
        std::size_t next = at;
        while (next < json.size() && IsBlank(json[next]))
            ++next;
        // The colon tells a key from a value that merely reads "winePrefix". On a mismatch the
        // scan resumes just after the string.
        if (*key != "winePrefix" || next >= json.size() || json[next] != ':')
            continue;
        for (++next; next < json.size() && IsBlank(json[next]);)
            ++next;
        // A value that is not a string, such as null, is passed over, and the scan goes on from
        // the key's end.
        if (next < json.size() && json[next] == '"') {
            at = next;
            if (auto value = JsonString(json, at); value && !value->empty())
                prefixes.push_back(std::move(*value));
        }
    }
    return prefixes;
}

}  // namespace savefile
