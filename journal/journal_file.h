// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The files in which a write to a save records, before it starts, what it
// needs to be undone: written whole and synced before the save is touched,
// removed once the save is synced. One kind of journal per kind of write,
// told apart by the end of their names.

#include "fileio/file_identity.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace savefile {

// What a journal's bytes turn out to be.
enum class JournalCheck {
    Whole,         // checks out: a journal of this program's
    Torn,          // wrong length or checksum: cut off before the save was touched
    Forged,        // checks out, but describes a write ours could not have made
    OtherVersion,  // another version's journal: not ours to judge
    NotOurs,       // does not start as this program's journals do: left alone
};

// What the save holds now, weighed against a journal.
enum class SaveState {
    AsBefore,      // nothing of the write reached it
    AsAfter,       // all of it did
    CutShort,      // partly as before and partly as after, as only our write leaves it
    WrittenSince,  // anything else: someone wrote the save since
};

// $XDG_STATE_HOME/lanternmoss, or ~/.local/state/lanternmoss.
std::string JournalFolder();

class JournalFile {
public:
    // Writes the bytes whole, synced, under a name made of the save's
    // identity and `suffix` (".journal"), and syncs the folder; it never
    // replaces another journal. Throws IoFailure naming the journal; then no
    // journal is left.
    static JournalFile Write(const std::string& folder, const FileIdentity& save, std::string_view suffix,
                             std::span<const std::uint8_t> bytes);

    const std::string& path() const { return m_path; }
    // Removes the journal and syncs its folder. Throws IoFailure with the
    // journal's path; the journal may then still be there.
    void Remove();
    bool Exists() const;

private:
    JournalFile(std::string folder, std::string path);

    std::string m_folder;
    std::string m_path;
};

struct JournalBytes {
    std::string path;
    std::vector<std::uint8_t> bytes;  // at most one byte more than the limit
    bool expired = false;             // written more than 30 days ago
};

// How long a journal that matches no save is kept, by the time it was
// written: its save may be on a disk that is not mounted now.
inline constexpr std::int64_t kUnmatchedJournalDays = 30;

// The journals in the folder whose name ends in `suffix` that may be the
// save's: all but those our names give to saves of another inode, which are
// read only once expired, to be settled. In the order of their paths: the
// regular files, read up to one byte past `limit`, so that a longer one
// shows. Throws IoFailure naming the folder or a journal that cannot be
// read: what cannot be read may be the save's own.
std::vector<JournalBytes> ReadJournalFiles(const std::string& folder, std::string_view suffix, std::size_t limit,
                                           const FileIdentity& save);

// Removes the journals, then syncs the folder once. A journal that stays is
// weighed again at the next opening, with the same outcome: failing to
// remove one harms nothing.
void RemoveJournalFiles(const std::string& folder, const std::vector<std::string>& paths);

}  // namespace savefile
