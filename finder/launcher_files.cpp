// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "finder/launcher_files.h"

#include <algorithm>
#include <cstdint>

#include <strings.h>

namespace finder {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Steam puts a shortcut's paths in double quotes, so that it can run them.
std::string Unquoted(std::string_view text)
{
    // The size check keeps a lone quote, which is both first and last character, from counting as
    // a pair.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Only narrows the view, so the result is valid just as long as the text it was cut from.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The lead byte carries the top bits and each further byte six more: 0x2014 falls in the
// three-byte case and gives E2 80 94.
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
    // The first step moves off the opening quote; after that, at rests on the last character
    // handled, and the loop's increment moves on.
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
            // Leaves at on the last hex digit, since the loop itself steps past it.
            at += 4;
            // Code points above 0xFFFF come as two escapes, a high half and a low half, which have
            // to be joined before they are encoded.
            if (*code >= 0xD800 && *code < 0xDC00 && at + 2 < text.size() && text[at + 1] == '\\'
                && text[at + 2] == 'u') {
                const auto low = Hex4(text, at + 3);
                if (low && *low >= 0xDC00 && *low < 0xE000) {
                    // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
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

// A YAML scalar as written after "key:", quotes taken off; a plain one ends
// at a " #" comment.
std::string YamlScalar(std::string_view text)
{
    text = Trimmed(text);
    if (text.starts_with('\'')) {
        std::string out;
        for (std::size_t at = 1; at < text.size(); ++at) {
            if (text[at] != '\'')
                out += text[at];
            else if (at + 1 < text.size() && text[at + 1] == '\'')
                out += text[at++];  // '' stands for one quote
            else
                return out;
        }
        return {};  // no closing quote
    }
    if (text.starts_with('"')) {
        std::size_t at = 0;
        // Text after the closing quote, such as a comment, is ignored; a string JsonString rejects
        // becomes empty.
        return JsonString(text, at).value_or(std::string());
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A # inside a word belongs to the value, so "C#/game" stays whole while "game # note"
        // becomes "game".
        if (text[at] == '#' && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t'))
            return std::string(Trimmed(text.substr(0, at)));
    }
    return std::string(text);
}

}  // namespace

std::vector<std::string> SteamLibraryPaths(std::string_view vdf, std::size_t most)
{
    // Quoted keys and values, braces, and // comments; within quotes a
    // backslash escapes the next character.
    std::vector<std::string> paths;
    // Set when the token just read was a "path" key, so that the next token is taken as its value.
    bool valueIsPath = false;
    for (std::size_t at = 0; at < vdf.size() && paths.size() < most; ++at) {
        // Seen only between tokens, because the loop below consumes a quoted token whole; a //
        // inside quotes is therefore no comment.
        if (vdf.substr(at, 2) == "//") {
            at = std::min(vdf.find('\n', at), vdf.size());
            continue;
        }
        if (vdf[at] == '{' || vdf[at] == '}') {
            // A brace between key and value means the key names a block, so the first string in
            // that block must not be taken for a path.
            valueIsPath = false;
            continue;
        }
        if (vdf[at] != '"')
            continue;
        std::string token;
        for (++at; at < vdf.size() && vdf[at] != '"'; ++at) {
            // Drops the backslash and keeps what follows it, so an escaped quote does not end the
            // token and a doubled backslash becomes one.
            if (vdf[at] == '\\' && at + 1 < vdf.size())
                ++at;
            token += vdf[at];
        }
        if (at >= vdf.size())
            break;  // cut off
        if (valueIsPath && !token.empty())
            paths.push_back(token);
        // A token just taken as a path is never looked at as a key, so the flag drops after one
        // value.
        valueIsPath = !valueIsPath && strcasecmp(token.c_str(), "path") == 0;
    }
    return paths;
}

std::vector<SteamShortcut> SteamShortcuts(std::string_view vdf)
{
    // Binary key-value sets: a type byte, a key ending in NUL, then the value.
    enum : char { kSet = 0, kString = 1, kInt32 = 2, kFloat = 3, kPointer = 4, kColor = 6, kUint64 = 7, kEnd = 8, kInt64 = 10 };
    std::vector<SteamShortcut> shortcuts;
    std::size_t at = 0;
    const auto text = [&]() -> std::optional<std::string_view> {
        // Without a closing NUL the string is cut off, and at stays where it was.
        const std::size_t end = vdf.find('\0', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view out = vdf.substr(at, end - at);
        at = end + 1;
        return out;
    };
    int depth = 0;  // 1 in the list of shortcuts, 2 in one shortcut
    std::optional<std::uint32_t> appId;
    SteamShortcut shortcut;
    while (at < vdf.size()) {
        const char type = vdf[at++];
        if (type == kEnd) {
            // Only the end of a shortcut itself stores it, not that of a set nested inside it; one
            // without an app id or a name is left out.
            if (depth == 2 && appId && !shortcut.name.empty()) {
                shortcut.appId = *appId;
                shortcuts.push_back(shortcut);
            }
            // An end marker with no open set left to close finishes the data.
            if (--depth < 0)
                break;
            continue;
        }
        const auto key = text();
        if (!key)
            break;
        std::size_t width = 0;
        switch (type) {
        case kSet:
            // Clears the fields so that nothing carries over from the previous shortcut. Sets
            // nested deeper leave the current one alone.
            if (++depth == 2) {
                appId.reset();
                shortcut = {};
            }
            continue;
        case kString: {
            const auto value = text();
            if (!value)
                return shortcuts;
            // The value has been read by now, so at is already past it even when the string is not
            // wanted.
            if (depth != 2)
                continue;
            const std::string keyText(*key);
            if (strcasecmp(keyText.c_str(), "appname") == 0)
                shortcut.name = *value;
            else if (strcasecmp(keyText.c_str(), "exe") == 0)
                shortcut.exe = Unquoted(*value);
            else if (strcasecmp(keyText.c_str(), "startdir") == 0)
                shortcut.startDir = Unquoted(*value);
            continue;
        }
        case kInt32: case kFloat: case kPointer: case kColor: width = 4; break;
        case kUint64: case kInt64: width = 8; break;
        default: return shortcuts;  // a type this reader does not know
        }
        if (at + width > vdf.size())
            break;
        if (type == kInt32 && depth == 2 && strcasecmp(std::string(*key).c_str(), "appid") == 0) {
            std::uint32_t value = 0;
            // The number is stored lowest byte first, so it is built from the last byte down: D0
            // 07 00 00 gives 2000. The cast to unsigned char keeps bytes from 0x80 up from being
            // sign-extended.
            for (std::size_t byte = 4; byte-- > 0;)
                value = value << 8 | static_cast<unsigned char>(vdf[at + byte]);
            appId = value;
        }
        at += width;
    }
    return shortcuts;
}

LutrisGame ReadLutrisGame(std::string_view yml)
{
    // Only the keys of the top-level "game:" block; a line that is not
    // indented ends it.
    LutrisGame game;
    bool inGame = false;
    for (std::size_t at = 0; at < yml.size();) {
        const std::size_t end = std::min(yml.find('\n', at), yml.size());
        const std::string_view raw = yml.substr(at, end - at);
        at = end + 1;
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line.starts_with('#'))
            continue;
        // raw cannot be empty here, as its trimmed form is not, so front() is valid.
        if (!IsBlank(raw.front())) {
            inGame = line == "game:" || line.starts_with("game: ") || line.starts_with("game:#");
            continue;
        }
        if (!inGame)
            continue;
        // The colon is part of each key, so a longer key that merely begins with "prefix" or "exe"
        // does not match. If a key is repeated, the last one wins.
        for (auto [key, value] : {std::pair{"prefix:", &game.prefix}, std::pair{"exe:", &game.exe},
                                  std::pair{"working_dir:", &game.workingDir}}) {
            if (line.starts_with(key))
                *value = YamlScalar(line.substr(std::string_view(key).size()));
        }
    }
    return game;
}

std::vector<std::string> JsonStringsOf(std::string_view json, std::string_view key, std::size_t most)
{
    std::vector<std::string> values;
    for (std::size_t at = 0; at < json.size() && values.size() < most;) {
        if (json[at] != '"') {
            ++at;
            continue;
        }
        const auto name = JsonString(json, at);
        if (!name)
            break;
        std::size_t next = at;
        while (next < json.size() && IsBlank(json[next]))
            ++next;
        // A string counts as a key only when a colon follows, so a value that happens to equal the
        // key is passed over. at already stands behind the string, and the scan goes on from
        // there.
        if (*name != key || next >= json.size() || json[next] != ':')
            continue;
        for (++next; next < json.size() && IsBlank(json[next]);)
            ++next;
        if (next < json.size() && json[next] == '"') {
            // When the value is not a string, at stays behind the key instead, and any objects or
            // lists in the value are still searched.
            at = next;
            if (auto value = JsonString(json, at); value && !value->empty())
                values.push_back(std::move(*value));
        }
    }
    return values;
}

}  // namespace finder
