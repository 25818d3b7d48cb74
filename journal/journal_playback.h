// SPDX-FileCopyrightText: 2026 The Lanternmoss developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What every kind of journal does the same way once its bytes are decoded:
// settling the journals of a save as it is opened, and rolling a failed write
// back. A kind says how its journals are named, read, weighed and put back.

#include "fileio/exclusive_file.h"
#include "fileio/file_identity.h"
#include "fileio/io_failure.h"
#include "journal/journal_file.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace savefile {

// `Record` holds the `identity` of the save it was written for.
template <typename Record>
struct JournalKind {
    std::string_view suffix;  // of its file names
    std::size_t largest;      // the most bytes a journal of this kind holds
    JournalCheck (*decode)(std::span<const std::uint8_t>, Record&);
    SaveState (*compare)(ExclusiveFile&, const Record&);
    // Writes the save as it was back; tries every step even when one fails.
    std::optional<IoFailure> (*putBack)(ExclusiveFile&, const Record&) noexcept;
    // Writes a journal of this kind, whole and synced, into the folder.
    JournalFile (*write)(const std::string& folder, const Record&);
};

// Runs each step, even after one has failed, and keeps the first failure.
class EveryStep {
public:
    template <typename Step>
    void Run(Step&& step) noexcept
    {
        try {
            step();
        } catch (const IoFailure& failure) {
            if (!m_first)
                m_first = failure;
        }
    }
    const std::optional<IoFailure>& firstFailure() const { return m_first; }

private:
    std::optional<IoFailure> m_first;
};

// Looks through the journal folder for the open save's journals of this kind
// and settles each by what the save holds: a write cut short is put back; a
// save as before, as after or written since is left as it is. Its journal is
// then removed, as are torn and forged journals, and the journals of a save
// that another file has replaced; what does not start as our journals do is
// left alone. Returns whether the save was put back. Throws IoFailure naming
// a journal (or the folder) that cannot be read, or the save when it cannot
// be put back; the journal then stays for the next opening.
template <typename Record>
bool PlayBackJournals(ExclusiveFile& file, const JournalKind<Record>& kind)
{
    const std::string folder = JournalFolder();
    if (folder.empty())
        return false;
    const FileIdentity save = IdentityOf(file.descriptor());
    bool putBack = false;
    std::vector<std::string> settled;
    for (const JournalBytes& found : ReadJournalFiles(folder, kind.suffix, kind.largest, save)) {
        Record record;
        switch (kind.decode(found.bytes, record)) {
        case JournalCheck::OtherVersion:
        case JournalCheck::NotOurs: break;
        case JournalCheck::Torn:
        case JournalCheck::Forged: settled.push_back(found.path); break;
        case JournalCheck::Whole:
            if (record.identity.SameFile(save)) {
                if (kind.compare(file, record) == SaveState::CutShort) {
                    if (const auto failure = kind.putBack(file, record))
                        throw *failure;
                    putBack = true;
                }
                settled.push_back(found.path);
            } else if (save.realPathHash != 0 && record.identity.realPathHash == save.realPathHash) {
                settled.push_back(found.path);  // its save was replaced by another file at the same path
            } else if (found.expired) {
                settled.push_back(found.path);  // no save was found for it in all that time
            }
            break;
        }
    }
    RemoveJournalFiles(folder, settled);
    return putBack;
}

// Puts the save back after a failed write, sync or journal removal. What
// cannot be put back now is left to the journal, which the next opening plays
// back; if the journal itself was already removed, it is written again.
template <typename Record>
void RollBack(ExclusiveFile& file, const Record& record, JournalFile& journal, const JournalKind<Record>& kind) noexcept
{
    try {
        if (!kind.putBack(file, record))
            journal.Remove();
        else if (!journal.Exists())
            journal = kind.write(JournalFolder(), record);
    } catch (const IoFailure&) {
        // The failure that brought us here is the one to report.
    }
}

}  // namespace savefile
